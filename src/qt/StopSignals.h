// SIGTERM, SIGINT and SIGHUP end the console the way its Exit button does,
// from the event loop. Killed outright, a console stopped while it wrote its
// settings left their lock file behind, and the next start waited half a
// minute for it to go stale; its window places were lost too.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace fretlox {

class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignals() override;

private:
    static void onSignal(int signal);
    void take();

    std::function<void()> onStop_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace fretlox
