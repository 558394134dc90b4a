// An output as the user named it. A regular file appears only when it is
// complete: it is written under a hidden temporary name in its own folder
// (".NAME.vozizora-XXXXXX", so one left by a killed process is easy to tell)
// and renamed into place at the end, so a failed or interrupted capture never
// leaves a truncated file under the name the user asked for. Devices, FIFOs,
// sockets, descriptors and standard output are written directly.
#pragma once

#include <cstdio>
#include <string>

#include "capture/output_target.h"

namespace vz::capture {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless finish() succeeded

    // Resolves `name` ("-": standard output) and opens it; throws
    // CaptureError naming the file and the cause if it cannot.
    void open(const std::string& name);
    void open(const OutputTarget& target);
    std::FILE* get() const { return file_; }
    // The name as the user gave it, for messages.
    const std::string& path() const { return target_.name; }
    // Written in place (a stream, a device, standard output): it may not seek,
    // and what was written before a failure stays written.
    bool direct() const { return target_.kind != TargetKind::regular; }
    // The temporary file's absolute path (regular files only).
    const std::string& temporary_path() const { return temporary_; }
    // For writers that open the file by name themselves (a library that wants a
    // path): closes this handle and keeps the temporary file for them.
    void close_handle();
    // Flushes, closes and (a regular file) renames into place; on failure
    // removes the temporary file and throws CaptureError.
    void finish();
    // Throws "cannot write NAME: CAUSE" for a write that failed on the way.
    [[noreturn]] void fail(int cause) const;

private:
    OutputTarget target_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
};

}  // namespace vz::capture
