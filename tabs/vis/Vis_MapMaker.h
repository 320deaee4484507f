#pragma once
// Fine maps of the Vis tab made off the GUI thread. The spline resampling of
// a field onto the map's points (a million of them for a stored result) and
// the picture array it fills run on a thread of their own; only the newest
// request counts, and a map that a newer request made stale is dropped.

#include "core/Value.h"
#include "tabs/vis/Vis_Numerics.h"

#include <QObject>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Vis_MapMaker : public QObject {
    Q_OBJECT
public:
    struct Request {
        VisNum::Array2D values;
        VisNum::Array2D X, Y; // grid coordinates; empty: column and row numbers
        std::size_t cols = 0, rows = 0;
        bool operator==(const Request& o) const;
    };
    struct Map {
        NdArray picture;                // rows x cols, float64
        std::array<double, 4> extent{}; // as VisNum::MapGrid
        bool smooth = false;            // false: the field's own points (the resampling failed)
        std::string error;
    };

    explicit Vis_MapMaker(QObject* parent = nullptr);
    ~Vis_MapMaker() override; // waits for the map in the making

    // The newest map made, when it was made for exactly this request.
    const Map* find(const Request& r) const;
    // The newest map made (the one `ready` announced).
    const Map* latest() const { return done_ ? &done_->second : nullptr; }
    // Asks for the map of r; a request equal to the one being made changes
    // nothing. `ready` follows, on this object's thread, unless a newer
    // request or `drop` came first.
    void request(Request r);
    // The map in the making, if any, will not be announced.
    void drop();
    bool busy() const { return making_.has_value(); }

    // The work itself, on any thread.
    static Map make(const Request& r);

signals:
    void ready();

private:
    void finished(std::uint64_t serial, Request r, Map m);

    QThreadPool pool_;
    std::uint64_t serial_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> newest_; // read by the job before it starts
    std::optional<Request> making_;
    std::optional<std::pair<Request, Map>> done_;
};
