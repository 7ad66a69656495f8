// The compiled-code interface: the one header through which the game's compiled code talks to
// the runner. It brings together the value record with its operators (QZRValue, QZStrBuilder,
// QZLocalArgs), array making and element access, variable reads and writes by id and target
// (QZKQL_Variable_*), the inline member reads and writes of script objects (QZKQL_Member_*),
// and the getters and setters of global built-in variables (Variable_GetBuiltIn_Direct), the
// binding record InitLLVM fills (SLLVMVars), the call bridges, with-iterators and objects of code
// (QZKQL_ entries), the drawing and data layers' direct entries (g_QZDrawEntries, g_QZDataEntries),
// runtime errors and script exceptions (QZError, QZKQLException, the call-stack chain
// SQZStackTrace), and the signatures of script, event and room-creation functions.
//
// Compiled code includes this header and nothing else of the runner; keep it stable.
#pragma once

#include "core/ArrayAccess.h"
#include "core/CallBridge.h"
#include "core/CompiledCode.h"
#include "core/DataEntries.h"
#include "core/DrawEntries.h"
#include "core/Error.h"
#include "core/MemberAccess.h"
#include "core/QZKQLException.h"
#include "core/QZRValue.h"
#include "core/VariableBuiltIn.h"
#include "core/VariableAccess.h"
#include "core/VariableTarget.h"
