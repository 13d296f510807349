#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/expected.h"

// Replaces a file all at once: bytes go to an exclusively created file beside the target,
// which is flushed to disk and then put in the target's place, so a reader (TDX) sees the
// old file or the new one, never half of one. A symbolic link is kept and its target
// replaced; the old file's permissions are kept. The temporary file never outlives a failure;
// one a killed process left (".<name>.haldrun-<digits>.tmp", a minute old and held by no live
// writer) is removed by the next writer of the same target.
class AtomicFileWriter {
public:
    // `removeStale` false skips the look for the target's stale temporaries, for a writer of many
    // files of one folder that calls removeStaleTemporaries once instead.
    explicit AtomicFileWriter(const std::filesystem::path& target, bool removeStale = true);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False once anything failed; later writes do nothing.
    bool write(std::string_view bytes);
    // The error's message names the file.
    Expected<void> commit();

    // Every stale temporary of any target in `folder`.
    static void removeStaleTemporaries(const std::filesystem::path& folder);

private:
    void discard();

    std::filesystem::path m_target;  // the file that gets replaced: the link's target for a link
    std::filesystem::path m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    std::string m_message;
};
