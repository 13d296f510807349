#include "cli/run_log.h"

#include <ctime>
#include <streambuf>
#include <system_error>

// Passes everything to the stream it stands for, and to the log.
class RunLog::Tee : public std::streambuf {
public:
    Tee(std::ostream& target, RunLog& log) : m_target(target), m_log(log) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        m_target.write(bytes, count);
        if (m_log.m_keeping) {
            m_log.m_before.append(bytes, static_cast<size_t>(count));
        } else if (m_log.m_file.is_open()) {
            m_log.m_file.write(bytes, count);
        }
        return m_target ? count : 0;
    }
    int sync() override {
        m_target.flush();
        if (m_log.m_file.is_open()) m_log.m_file.flush();
        return m_target ? 0 : -1;
    }

private:
    std::ostream& m_target;
    RunLog& m_log;
};

RunLog::RunLog(std::ostream& out, std::ostream& err)
    : m_outBuffer(std::make_unique<Tee>(out, *this)),
      m_errBuffer(std::make_unique<Tee>(err, *this)),
      m_out(m_outBuffer.get()),
      m_err(m_errBuffer.get()) {}

RunLog::~RunLog() {
    m_out.flush();
    m_err.flush();
}

bool RunLog::open(const std::filesystem::path& file, const std::string& command) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    m_file.open(file, std::ios::binary | std::ios::app);
    const std::string before = std::move(m_before);
    m_before.clear();
    m_keeping = false;
    if (!m_file) return false;
    const std::time_t now = std::time(nullptr);
    char stamp[32] = "";
    if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
    m_file << "== " << stamp << ' ' << command << '\n' << before;
    m_file.flush();
    return static_cast<bool>(m_file);
}

std::filesystem::path LogFileBeside(const std::filesystem::path& storeFile) {
    return storeFile.parent_path() / "haldrun-cli.log";
}
