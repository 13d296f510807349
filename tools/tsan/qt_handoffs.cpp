// Preloaded into the ThreadSanitizer runs of the window tests. Qt is not built with
// ThreadSanitizer, so the mutex that guards its event queues is invisible to it, and every
// call a worker hands to the GUI thread through that queue looks like a race between the
// worker filling in the call and the GUI thread running it. This tells ThreadSanitizer about
// that hand-over and nothing else: a release when a call is queued (QMetaObject::invokeMethod,
// a signal emitted), an acquire when the GUI thread is about to run one (a MetaCall event).
// Accesses that are not ordered by a queued call are still reported.
//
// A queued functor is reference-counted by Qt, again invisibly: the posting thread drops its
// reference when the call is queued, the receiving thread after running it, and whichever is
// last deletes it. So the posting thread keeps one more reference and hands it to the receiving
// thread in an event of its own, and the functor always dies where it ran.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

// Stands for the event queues: Qt orders every post before the delivery of what it posted.
char g_queue;

template <typename Function>
Function Next(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// Carries the posting thread's reference to a queued functor to the thread that runs it.
class ReleaseFunctor : public QEvent {
public:
    explicit ReleaseFunctor(QtPrivate::QSlotObjectBase* functor) : QEvent(kind()), m_functor(functor) {
        m_functor->ref();
    }
    ~ReleaseFunctor() override { m_functor->destroyIfLastRef(); }
    ReleaseFunctor(const ReleaseFunctor&) = delete;
    ReleaseFunctor& operator=(const ReleaseFunctor&) = delete;

    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

private:
    QtPrivate::QSlotObjectBase* m_functor;
};

class DeliveryWatch : public QObject {
public:
    using QObject::QObject;
    // The event was made by the posting thread; looking at its type is Qt's own access, under
    // the queue's mutex, so it is left out of the instrumentation.
    __attribute__((no_sanitize_thread)) bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall || event->type() == ReleaseFunctor::kind()) __tsan_acquire(&g_queue);
        return false;
    }
};

// Runs when the QCoreApplication exists; its event filters see every event of the GUI thread.
void WatchDeliveries() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new DeliveryWatch(app));
}

[[maybe_unused]] const bool g_registered = [] {
    qAddPreRoutine(&WatchDeliveries);
    return true;
}();

}  // namespace

// QMetaObject::invokeMethodImpl(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)
extern "C" bool InvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* functor, int type, void* result) __asm__(
    "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
extern "C" bool InvokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* functor, int type, void* result) {
    using Real = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, int, void*);
    static const Real real =
        Next<Real>("_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    using PostReal = void (*)(QObject*, QEvent*, int);
    static const PostReal post = Next<PostReal>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    auto* keep = object ? new ReleaseFunctor(functor) : nullptr;
    __tsan_release(&g_queue);
    const bool invoked = real(object, functor, type, result);
    if (keep) post(object, keep, Qt::NormalEventPriority);
    return invoked;
}

// QMetaObject::activate(QObject*, const QMetaObject*, int, void**): what emit calls.
extern "C" void Activate(QObject* sender, const void* meta, int index,
                         void** arguments) __asm__("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
extern "C" void Activate(QObject* sender, const void* meta, int index, void** arguments) {
    using Real = void (*)(QObject*, const void*, int, void**);
    static const Real real = Next<Real>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(&g_queue);
    real(sender, meta, index, arguments);
}

// QCoreApplication::postEvent(QObject*, QEvent*, int)
extern "C" void PostEvent(QObject* receiver, QEvent* event,
                          int priority) __asm__("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
extern "C" void PostEvent(QObject* receiver, QEvent* event, int priority) {
    using Real = void (*)(QObject*, QEvent*, int);
    static const Real real = Next<Real>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(&g_queue);
    real(receiver, event, priority);
}
