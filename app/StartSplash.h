#pragma once
// The splash of the start, from its showing until it lands on the header
// logo. It stays on top of every window, so a box shown while it is up
// would open under it, its text hidden and the start held until its
// half-seen Ok is pressed: every box closes it first, and the logo stands
// in its place.

#include <QPointer>

class QLabel;
class QWidget;

class StartSplash {
public:
    StartSplash(); // shown at once
    ~StartSplash();
    StartSplash(const StartSplash&) = delete;
    StartSplash& operator=(const StartSplash&) = delete;

    // Null once closed.
    QLabel* label() const { return splash_; }
    // From now on a box that opens closes the splash first.
    void giveWayToBoxes();
    // Above every window, `logo` hidden until the splash lands on it.
    void stayOnTopOf(QWidget* logo);
    // Flies onto the logo (splashAnimation).
    void land();
    // Gone at once; the logo shows.
    void close();

private:
    QPointer<QLabel> splash_;
    QPointer<QWidget> logo_;
};
