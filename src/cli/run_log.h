#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

// What one command prints, also appended to a log file once one is opened (--log): a scheduled
// run prints to no one, so the file is where its outcome is found. Until open() the output is
// kept, so the file gets the whole of it.
class RunLog {
public:
    RunLog(std::ostream& out, std::ostream& err);
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

    // Appends a line naming the time and `command`, then what was printed so far, then
    // everything after. False when the file cannot be written.
    bool open(const std::filesystem::path& file, const std::string& command);

private:
    class Tee;
    std::ofstream m_file;
    std::string m_before;  // the output before open()
    bool m_keeping = true;
    std::unique_ptr<Tee> m_outBuffer;
    std::unique_ptr<Tee> m_errBuffer;
    std::ostream m_out;
    std::ostream m_err;
};

// The log file beside a store file.
std::filesystem::path LogFileBeside(const std::filesystem::path& storeFile);
