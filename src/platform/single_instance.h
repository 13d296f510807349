#pragma once

// One window program per user session: the first start holds a named system object; a second
// start finds it taken, asks the first to show itself and ends. Windows only: elsewhere every
// start is a first one.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool first() const { return m_first; }

    // From a second start: the first one's windows get a request to show (and may come to the front).
    static void AskFirstToShow();
    // Whether a native window message (a Windows MSG) is such a request.
    static bool IsShowRequest(const void* nativeMessage);

private:
    void* m_handle = nullptr;
    bool m_first = true;
};
