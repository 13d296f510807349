#include "platform/stop_signals.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

std::atomic<std::atomic<bool>*> g_stop{nullptr};
std::atomic<std::atomic<bool>*> g_signalled{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free, "read from a signal handler");

void RaiseFlags() {
    if (std::atomic<bool>* signalled = g_signalled.load()) signalled->store(true);
    if (std::atomic<bool>* stop = g_stop.load()) stop->store(true);
}

#ifdef _WIN32
std::atomic<bool> g_seenBreak{false};
std::atomic<bool> g_seenInterrupt{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    std::atomic<bool>* seen = event == CTRL_C_EVENT ? &g_seenInterrupt : &g_seenBreak;
    if (seen->exchange(true)) return FALSE;  // the second one: let the default handler end us
    RaiseFlags();
    // Closing the console ends the process when this returns; give the run a moment to stop.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
    return TRUE;
}
#else
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

extern "C" void OnSignal(int) {
    RaiseFlags();
}
#endif

}  // namespace

StopSignals::StopSignals(std::atomic<bool>& stop, std::atomic<bool>& signalled) {
    stop.store(false);
    signalled.store(false);
    g_stop.store(&stop);
    g_signalled.store(&signalled);
#ifdef _WIN32
    g_seenBreak.store(false);
    g_seenInterrupt.store(false);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
#endif
}

StopSignals::~StopSignals() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
#else
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
#endif
    g_stop.store(nullptr);
    g_signalled.store(nullptr);
}
