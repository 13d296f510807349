#include "support/test_environment.h"

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/utf8_path.h"

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif

void SetEnvironment(const std::string& name, const std::string& utf8Value) {
#ifdef _WIN32
    _wputenv_s(PathFromUtf8(name).c_str(), PathFromUtf8(utf8Value).c_str());
#else
    ::setenv(name.c_str(), utf8Value.c_str(), 1);
#endif
}

void UnsetEnvironment(const std::string& name) {
#ifdef _WIN32
    _wputenv_s(PathFromUtf8(name).c_str(), L"");  // an empty value removes it
#else
    ::unsetenv(name.c_str());
#endif
}

int CurrentProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& utf8Value)
    : m_name(std::move(name)), m_saved(EnvironmentValue(m_name)) {
    SetEnvironment(m_name, utf8Value);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (m_saved) {
        SetEnvironment(m_name, *m_saved);
    } else {
        UnsetEnvironment(m_name);
    }
}

std::filesystem::path FreshTestFolder(const std::string& prefix) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         PathFromUtf8(prefix + "-" + std::to_string(CurrentProcessId()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
