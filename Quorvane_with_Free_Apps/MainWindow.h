#pragma once
// The application's one window: 1000 × 720 at first, never smaller than its content, painted in
// the theme's paper colour of the current appearance.

#include <QWidget>

namespace qrvn {

class RootView;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInitialWidth = 1000;
    static constexpr int kInitialHeight = 720;

    // Takes `root` as its content.
    explicit MainWindow(RootView* root, QWidget* parent = nullptr);

    RootView& root() { return *root_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RootView* root_;
};

} // namespace qrvn
