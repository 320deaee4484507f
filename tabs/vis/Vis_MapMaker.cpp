/*
 * Computes fine maps on a worker thread and hands them back to the thread that owns the object.
 * Each request takes a new serial number; the worker compares it before starting and finished
 * compares it again on delivery, so an outdated map is not announced.
 */
#include "tabs/vis/Vis_MapMaker.h"

#include "tabs/vis/Vis_Tab_tools.h"

namespace {
// Shapes count too: 2 x 3 and 3 x 2 fields can hold identical value lists.
bool same(const VisNum::Array2D& a, const VisNum::Array2D& b) {
    return a.rows == b.rows && a.cols == b.cols && a.v == b.v;
}
} // namespace

bool Vis_MapMaker::Request::operator==(const Request& o) const {
    return cols == o.cols && rows == o.rows && same(values, o.values) && same(X, o.X) && same(Y, o.Y);
}

Vis_MapMaker::Vis_MapMaker(QObject* parent)
    : QObject(parent), newest_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    // One map at a time: a queued request that became stale is skipped.
    pool_.setMaxThreadCount(1);
}

// A running job still uses this object to post its result, so members must outlive it.
Vis_MapMaker::~Vis_MapMaker() {
    drop();
    pool_.clear();
    pool_.waitForDone();
}

const Vis_MapMaker::Map* Vis_MapMaker::find(const Request& r) const {
    return done_ && done_->first == r ? &done_->second : nullptr;
}

Vis_MapMaker::Map Vis_MapMaker::make(const Request& r) {
    Map m;
    try {
        const bool grid = !r.X.empty() && !r.Y.empty();
        VisNum::MapGrid g = VisNum::calcMap(r.values, grid ? &r.X : nullptr, grid ? &r.Y : nullptr, r.cols, r.rows);
        m.picture = fromArray2D(g.values);
        m.extent = g.extent;
        m.smooth = g.smooth;
        m.error = std::move(g.error);
    } catch (const std::exception& e) {
        // Nothing may throw out of the pool's thread, so the failure travels as text in the map.
        m.error = e.what();
    }
    return m;
}

void Vis_MapMaker::request(Request r) {
    if (making_ && *making_ == r) return;
    const std::uint64_t serial = ++serial_;
    newest_->store(serial);
    making_ = r;
    pool_.start([this, r = std::move(r), serial, newest = newest_]() mutable {
        if (newest->load() != serial) return; // a newer request came before it started
        Map m = make(r);
        // The queued call makes done_ and making_ change on the owner's thread only, which is why
        // they need no lock.
        QMetaObject::invokeMethod(
            this, [this, serial, r = std::move(r), m = std::move(m)]() mutable { finished(serial, std::move(r), std::move(m)); },
            Qt::QueuedConnection);
    });
}

void Vis_MapMaker::drop() {
    if (!making_) return;
    making_.reset();
    newest_->store(++serial_);
}

void Vis_MapMaker::finished(std::uint64_t serial, Request r, Map m) {
    // With requests 1 and 2 issued, a late result 1 meets serial_ 2 and is discarded.
    if (serial != serial_) return; // stale: a newer request or a drop came since
    making_.reset();
    done_.emplace(std::move(r), std::move(m));
    emit ready();
}
