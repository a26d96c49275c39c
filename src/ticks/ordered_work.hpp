// Work done side by side by threads and taken in the order it was made.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.hpp"
#include "ticks/messages.hpp"

namespace vellumbrook::ticks {

// Items made one after another by `fill` on a thread of its own, worked on side by side by a
// few threads, each with the worker that `makeWorker` makes in that thread (so that what each
// one writes lies apart from the others' memory), and handed out in the order they were
// made. Only `slots` items are held at a time, so that memory stays small whatever the input.
// The tick table's pieces and --candles' chunks are read so.
template <typename Item>
class OrderedWork {
  public:
    // Fills the next item; false when there is none.
    using Fill = std::function<bool(Item&)>;
    using Worker = std::function<void(Item&)>;

    struct Options {
        std::size_t workers = 1;
        std::size_t slots = 4;
        // The workers give way to the thread that fills and the one that takes.
        bool workersGiveWay = false;
        // Marks an item with why it could not be filled or worked on: the line that ends the
        // run. Nothing is filled after such an item.
        std::function<void(Item&, const std::string& why)> fail;
        // Whether nothing is to be filled after this item.
        std::function<bool(const Item&)> isLast = [](const Item&) { return false; };
    };

    OrderedWork(Fill fill, std::function<Worker()> makeWorker, Options options)
        : fill_(std::move(fill)),
          options_(std::move(options)),
          slots_(std::max<std::size_t>(options_.slots, 1)) {
        threads_.emplace_back([this] { produce(); });
        for (std::size_t i = 0; i < std::max<std::size_t>(options_.workers, 1); ++i) {
            try {
                threads_.emplace_back([this, makeWorker] { work(makeWorker); });
            } catch (const std::system_error&) {
                if (threads_.size() < 2) {
                    cancel();
                    throw;  // not one worker: the run cannot go on
                }
                break;  // fewer workers do the same work
            }
        }
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;
    ~OrderedWork() { cancel(); }

    // Item `index` once it is worked on, valid until release(); nothing past the last one.
    Item* take(std::size_t index) {
        Slot& slot = slots_[index % slots_.size()];
        std::unique_lock lock(mutex_);
        toTake_.wait(lock, [&] {
            return (slot.state == State::done && slot.index == index) ||
                   (allFilled_ && index >= filled_);
        });
        return slot.state == State::done && slot.index == index ? &slot.item : nullptr;
    }

    // Item `index` is done with: its slot may take a later item.
    void release(std::size_t index) {
        bool ending = false;
        {
            const std::lock_guard lock(mutex_);
            slots_[index % slots_.size()].state = State::free;
            released_ = index + 1;
            ending = allFilled_;
        }
        toFill_.notify_one();
        if (ending) {
            toWork_.notify_all();  // the workers wait for the last item to be taken
        }
    }

  private:
    enum class State { free, filled, working, done };
    struct Slot {
        Item item;
        State state = State::free;
        std::size_t index = 0;
    };

    void cancel() {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        toFill_.notify_all();
        toWork_.notify_all();
        toTake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    void produce() {
        for (std::size_t index = 0;; ++index) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                toFill_.wait(lock, [&] { return cancelled_ || index < released_ + slots_.size(); });
                if (cancelled_) {
                    return;
                }
                slot = &slots_[index % slots_.size()];
            }
            bool more = false;
            bool last = false;
            try {
                more = fill_(slot->item);
                last = more && options_.isLast(slot->item);
            } catch (const std::exception& error) {
                options_.fail(slot->item, stopFor(error).message);
                more = last = true;
            }
            bool ended = false;
            {
                const std::lock_guard lock(mutex_);
                if (more) {
                    slot->index = index;
                    slot->state = State::filled;
                    filled_ = index + 1;
                }
                ended = allFilled_ = !more || last;
            }
            if (ended) {
                toWork_.notify_all();
                toTake_.notify_all();
                return;
            }
            toWork_.notify_one();
        }
    }

    void work(const std::function<Worker()>& makeWorker) {
        if (options_.workersGiveWay) {
            platform::lowerThreadPriority();
        }
        Worker worker;
        try {
            worker = makeWorker();
        } catch (const std::exception& error) {
            const std::string why = stopFor(error).message;
            worker = [this, why](Item& item) { options_.fail(item, why); };
        }
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                // The oldest item filled, so that the items are done nearly in order.
                const auto next = [&]() -> Slot* {
                    Slot* found = nullptr;
                    for (Slot& candidate : slots_) {
                        if (candidate.state == State::filled &&
                            (found == nullptr || candidate.index < found->index)) {
                            found = &candidate;
                        }
                    }
                    return found;
                };
                toWork_.wait(lock, [&] {
                    return cancelled_ || next() != nullptr || (allFilled_ && released_ >= filled_);
                });
                if (cancelled_ || (next() == nullptr && allFilled_)) {
                    return;
                }
                slot = next();
                slot->state = State::working;
            }
            worker(slot->item);
            {
                const std::lock_guard lock(mutex_);
                slot->state = State::done;
            }
            toTake_.notify_one();
        }
    }

    Fill fill_;
    Options options_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    // Each kind of thread waits on its own, so that a change wakes only those it concerns.
    std::condition_variable toFill_;
    std::condition_variable toWork_;
    std::condition_variable toTake_;
    std::size_t filled_ = 0;  // items made so far
    bool allFilled_ = false;
    std::size_t released_ = 0;  // items before this one are done with
    bool cancelled_ = false;
};

}  // namespace vellumbrook::ticks
