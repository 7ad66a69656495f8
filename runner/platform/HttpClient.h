// The platform's HTTP client: requests started by the file areas (LoadSave::HTTP_Get and its
// siblings) run on a client thread that reports progress and completion to the request records
// under "HttpMutex" (data/AsyncRequest.h).
#pragma once

// Hands the client to the file areas; called once at start-up.
void HttpClient_Install();
// Stops the client's thread, dropping transfers still running; called at shut-down.
void HttpClient_Quit();
