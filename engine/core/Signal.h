#pragma once
// An event: handlers connect and are called in order. Raising copies the handler list
// first, so a handler may connect, disconnect or end its own owner.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Qel::Engine {

template <class... Args> class Signal {
public:
    using Handler = std::function<void(Args...)>;

    // Returns an id for Disconnect.
    std::uint64_t Connect(Handler handler) {
        std::uint64_t id = ++lastId_;
        handlers_.push_back({id, std::make_shared<Handler>(std::move(handler))});
        return id;
    }
    void Disconnect(std::uint64_t id) {
        std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { handlers_.clear(); }
    bool Empty() const { return handlers_.empty(); }
    std::size_t Count() const { return handlers_.size(); }

    void operator()(Args... args) const {
        auto copy = handlers_;
        for (const auto& e : copy) (*e.handler)(args...);
    }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> handlers_;
    std::uint64_t lastId_ = 0;
};

} // namespace Qel::Engine
