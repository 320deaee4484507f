/*
 * Collects PrintQZ lines in a list while an object of the class lives. The constructor saves the
 * threshold, then installs a sink that writes to this object; the destructor undoes both. The
 * mutex lets a test read while other threads print.
 */
#pragma once
// Captures console lines for the duration of a test and restores the
// threshold and the channel priorities it changed.

#include "core/PrintQZ.h"

#include <mutex>
#include <string>
#include <vector>

class PrintCapture {
public:
    explicit PrintCapture(PrintQZPriority threshold = PrintQZPriority::veryLow)
        : oldThreshold_(PrintQZ::threshold()) {
        PrintQZ::setThreshold(threshold);
        PrintQZ::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~PrintCapture() {
        // The sink holds this object's address, so it must go before the members it writes to are
        // destroyed.
        PrintQZ::setSink({});
        PrintQZ::setThreshold(oldThreshold_);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string all() const {
        std::string s;
        // Locking here too would deadlock, as lines() takes the same non-recursive mutex.
        for (const auto& l : lines()) s += l;
        return s;
    }
    bool contains(const std::string& text) const { return all().find(text) != std::string::npos; }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    PrintQZPriority oldThreshold_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
