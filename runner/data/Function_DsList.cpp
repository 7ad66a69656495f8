// The ds_list built-ins; see Function_DataStructures.h.
#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "data/DS_Common.h"
#include "data/DS_List.h"
#include "data/DS_Tables.h"
#include "data/Function_DataStructures.h"

namespace {

// The single message this file reports for every invalid handle, and for ds_list_add with too few
// arguments.
const char kNoSuchStructure[] = "Data structure with index does not exist.";

// The list named by argument 0, or null after reporting an invalid handle.
CDS_List* ListArg(RValue* args) {
  // Reports at most once per call; callers return on null without adding a report of their own.
  CDS_List* list = DS_GetList(QZGetInt32(args, 0));
  if (list == nullptr) QZError("%s", kNoSuchStructure);
  return list;
}

// The element at the position argument, or null (no report).
RValue* ElementArg(CDS_List* list, RValue* args) { return list->GetValue(QZGetInt32(args, 1)); }

void MarkElement(RValue& result, RValue* args, uint32_t mark) {
  // Result is preset to -1, so an invalid handle and a missing element both return -1.
  Result_Real(result, -1.0);
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  RValue* element = ElementArg(list, args);
  if (element == nullptr) return;
  // The mark is OR-ed into the kind bits, so earlier marks stay. For example, marking as list and
  // then as map makes both ds_list_is_list and ds_list_is_map true.
  element->kind |= mark;
  DS_ResultFromStored(result, element);
}

// True only with exactly three arguments and a third above 0. For example, (l, s, 1) gives true,
// while (l, s) and (l, s, 0) give false.
bool LegacyFlag(int argc, RValue* args) { return argc == 3 && QZGetInt32(args, 2) > 0; }

}  // namespace

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The mutex covers both finding the slot and filling it, so no other thread can take the same
  // free index in between. A negative index leaves result untouched.
  DS_AutoMutex lock;
  int h = FindFreeDsListIndex();
  if (h < 0) return;
  thelists[h] = new CDS_List();
  Result_Real(result, h);
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  int h = QZGetInt32(args, 0);
  // Only the range is tested here; an empty slot inside the range is still passed to
  // DS_DestroyListHandle.
  if (h < 0 || h >= listnumb) {
    QZError("%s", kNoSuchStructure);
    return;
  }
  DS_DestroyListHandle(h);
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  DS_AutoMutex lock;
  CDS_List* list = ListArg(args);
  if (list != nullptr) list->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* dst = ListArg(args);
  if (dst == nullptr) return;
  // Passing args + 1 makes ListArg read the source handle from args[1]. Copying a list onto itself
  // returns without calling Assign.
  CDS_List* src = ListArg(args + 1);
  if (src == nullptr || src == dst) return;
  dst->Assign(src);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  // The raw handle goes straight to F_DsListSize_Internal; no ListArg lookup or report is made
  // here.
  Result_Real(result, F_DsListSize_Internal(QZGetInt32(args, 0)));
}

void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) Result_Real(result, list->Empty() ? 1.0 : 0.0);
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 2) {
    QZError("%s", kNoSuchStructure);
    return;
  }
  // The list is looked up again on each pass, and values are appended in argument order. For
  // example, (l, a, b) appends a and then b.
  for (int i = 1; i < argc; i++) {
    CDS_List* list = ListArg(args);
    if (list == nullptr) return;
    list->Add(&args[i]);
  }
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) list->Insert(QZGetInt32(args, 1), &args[2]);
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) list->Replace(QZGetInt32(args, 1), &args[2]);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) list->Delete(QZGetInt32(args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) Result_Real(result, list->Find(&args[1]));
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  RValue* element = ElementArg(list, args);
  if (element != nullptr) DS_ResultFromStored(result, element);
}

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  RValue* element = ElementArg(list, args);
  if (element != nullptr) Result_Bool(result, (element->kind & DS_MARK_MAP) != 0);
}

void F_DsListIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  RValue* element = ElementArg(list, args);
  if (element != nullptr) Result_Bool(result, (element->kind & DS_MARK_LIST) != 0);
}

void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  MarkElement(result, args, DS_MARK_LIST);
}

void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  MarkElement(result, args, DS_MARK_MAP);
}

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) list->Sort(QZGetBool(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list != nullptr) list->Shuffle();
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  const char* text = nullptr;
  list->WriteToString(text);
  QZCreateString(&result, text);
  MemoryManager::Free(text);
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  bool legacy = LegacyFlag(argc, args);
  list->ReadFromString(QZGetString(args, 1), legacy);
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The handle is read separately only so that it can be printed in the negative-index message.
  int h = QZGetInt32(args, 0);
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  int pos = QZGetInt32(args, 1);
  // A negative position is printed and not stored. Every other position goes to Set, including
  // ones past the end.
  if (pos < 0) {
    rel_csol->Output("LIST %d index is negative (%d)\n", h, pos);
    return;
  }
  list->Set(pos, &args[2], nullptr);
}

void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  // Set writes into result when it succeeds, and there is no negative-position check here, unlike
  // ds_list_set.
  if (list != nullptr) list->Set(QZGetInt32(args, 1), &args[2], &result);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  CDS_List* list = ListArg(args);
  if (list == nullptr) return;
  list->Set(QZGetInt32(args, 1), &args[2], &result);
  // Whatever Set wrote into result is overwritten, so the caller always gets the value just
  // stored.
  COPY_RValue(&result, &args[2]);
}
