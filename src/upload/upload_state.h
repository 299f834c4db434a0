#pragma once
// The shared state of the upload engine: the upload list, the flags of a running process and
// the resume record. One object, created by the program and passed by reference; tests create
// fresh ones. UploadContext bundles it with the collaborators the engine talks to.
//
// Who may touch what:
//  - `mutex` guards arrayTItemToUpload, FolderCount, TotalSize and ResumeUpload.
//    Take it (briefly; never while calling a view, a dialog or the service) for every read or
//    write of them, on any thread. lock() returns the guard.
//  - The list's length changes only on the user-interface thread and only while
//    ListInUploadMode is false (adding, removing, clearing are refused in upload mode), so the
//    driver may keep array indexes across a process.
//  - During a process the driver writes entries' Uploaded and CreatedFolderId and the resume
//    record's fields; the user-interface thread writes the files (list, resume record).
//  - The std::atomic flags may be read and written from any thread without the mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "resume_record.h"
#include "upload_list_item.h"

namespace zd {

class EventLog;
class Dialogs;
class UiThread;
class Clock;
class SessionState;
class ServiceProxyHolder;
struct AccountLimits;
struct AppPaths;
class UploadListView;

struct UploadState {
  std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(mutex); }
  mutable std::mutex mutex;

  // --- guarded by mutex ---
  TItemToUploadArray arrayTItemToUpload;
  // Folder entries of the list that are not removed; a new folder entry gets this number.
  int32_t FolderCount = 0;
  // Sum of Size over the rows that name existing files of known size (FillUploadList).
  int64_t TotalSize = 0;
  // The file in flight; ResumeUpload.Valid is the in-memory validity.
  TResumeUpload ResumeUpload;

  // --- any thread ---
  std::atomic<bool> ClearAfterUpload{true};
  std::atomic<bool> UploadRunning{false};
  std::atomic<bool> ListInUploadMode{false};
  std::atomic<bool> UploadUnfinished{false};
  std::atomic<bool> DrawItemProgress{false};
  // Array index of the entry being uploaded; -1 none.
  std::atomic<int32_t> CurrentListIndex{-1};
};

// The collaborators of the upload engine. All references outlive the engine objects.
// `paths` is read at each use, so it may be filled in after sign-in.
struct UploadContext {
  UploadState& state;
  UploadListView& view;
  EventLog& log;
  Dialogs& dialogs;
  UiThread& ui;
  Clock& clock;
  AccountLimits& limits;
  SessionState& session;
  ServiceProxyHolder& proxy;
  const AppPaths& paths;
};

}  // namespace zd
