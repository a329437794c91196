/*
 * Runs each work on its own thread and keeps the threads in one static list. start first joins
 * those that have ended, then adds the new one; a flag set last on each thread tells which have
 * ended. One stop flag serves all works, and the list's destructor raises it and joins what is
 * left.
 */
#include "OutlivingWork.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace outliving
{
namespace
{
struct Running
{
    struct Work
    {
        std::thread thread;
        // Shared with the thread, so it stays in place when this entry moves within the vector or
        // out of it.
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex lock;
    std::vector<Work> works;
    std::atomic<bool> stop { false };

    ~Running() { stopAll(); }

    void stopAll()
    {
        // Raised before the join, which would otherwise wait on works that were not asked to stop,
        // and lowered after it so that later works can run.
        stop = true;
        join (true);
        stop = false;
    }

    // Joins the works that have ended; with all, waits for every one.
    void join (bool all)
    {
        // Works leave the list under the lock but are joined outside it, so another thread can
        // still call start during a long wait.
        std::vector<Work> ended;
        {
            const std::lock_guard<std::mutex> held (lock);
            for (auto it = works.begin(); it != works.end();)
            {
                if (all || it->done->load())
                {
                    ended.push_back (std::move (*it));
                    it = works.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        for (auto& work : ended)
            work.thread.join();
    }
};

Running& running()
{
    static Running instance;
    return instance;
}
} // namespace

void start (std::function<void (const std::atomic<bool>& stop)> work)
{
    auto& all = running();
    all.join (false);

    auto done = std::make_shared<std::atomic<bool>> (false);
    // Held across the thread's creation, so a join elsewhere finds the work listed or not yet
    // started.
    const std::lock_guard<std::mutex> held (all.lock);
    all.works.push_back ({ std::thread ([work = std::move (work), done, &all]
                                        {
                                            // The reference to the list stays good because its
                                            // destructor joins this thread first.
                                            work (all.stop);
                                            done->store (true);
                                        }),
                           done });
}

void waitAll()
{
    // Not for use inside a work, which would be joining its own thread; the same holds for
    // stopAll.
    running().join (true);
}

void stopAll()
{
    running().stopAll();
}
} // namespace outliving
