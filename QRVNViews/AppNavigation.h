#pragma once
// The navigation state the root view owns and hands to the screens beneath it: `path` is the
// stack of screens pushed above the root's own screen; appending a value pushes its screen.

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace qrvn {

// The screens that can be pushed.
enum class Screen { setupWorkflow };

class AppNavigation : public QObject {
    Q_OBJECT
public:
    explicit AppNavigation(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<Screen>& path() const { return path_; }
    // Each emits `pathChanged` when the path differs afterwards.
    void setPath(std::vector<Screen> path);
    void append(Screen screen);
    void removeLast();

    // Kept for the screens; nothing sets or reads them yet.
    std::optional<std::string> selectedGoal;
    std::optional<std::string> selectedNextStep;

signals:
    void pathChanged();

private:
    std::vector<Screen> path_;
};

} // namespace qrvn
