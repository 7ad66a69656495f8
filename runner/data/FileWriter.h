// The save area's background writer: one thread that writes whole files through the save-area
// writer (LoadSave::_WriteFile: a temporary file, flushed to the disk, renamed over the target), so
// the main thread hands the bytes over and goes on while the disk syncs.
//
// Batches are written one at a time in the order they were handed over, and every file of a batch
// in its own order: a later batch to the same file is renamed over it after the earlier one, so the
// later bytes are what stays, and two writes never mix. A batch's ticket is its place in that
// order; a ticket is done once its batch and every earlier one have been tried.
//
// Nothing on the writer thread touches script values, containers or buffers: it reads the batch's
// paths and bytes, which the owner keeps unchanged until the ticket is done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileWriteBatch {
  struct File {
    std::string path;  // resolved in the save area; empty when the name was refused
    const void* data;
    int length;
  };
  std::vector<File> files;
  // Every file was written; set by the writer, read by the owner once the ticket is done.
  bool success = true;
};

// Hands the batch to the writer (started on first use); its ticket.
uint64_t FileWriter_Add(FileWriteBatch* batch);
// The ticket the next batch would get, less one: every batch handed over so far is done once this
// ticket is (0 before the first batch).
uint64_t FileWriter_LastTicket();
bool FileWriter_IsDone(uint64_t ticket);
// Blocks until the ticket is done.
void FileWriter_Wait(uint64_t ticket);
// Blocks until every batch handed over that writes the resolved path is done, so a read of the
// file sees the bytes last handed over for it. Not on the writer's thread.
void FileWriter_WaitForPath(const char* path);
// Writes everything handed over, then ends the thread (game end); a later batch starts it again.
void FileWriter_Stop();
