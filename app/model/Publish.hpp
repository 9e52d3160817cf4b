#pragma once

#include <utility>

namespace tovra::app {

/// The rule of every published value: stores `value` in `member` and then emits `owner`'s `changed`
/// signal, only when the value differs. Returns whether it did.
template <class Owner, class T, class Signal>
bool publish(Owner& owner, T& member, T value, Signal changed) {
    if (member == value) {
        return false;
    }
    member = std::move(value);
    emit(owner.*changed)();
    return true;
}

}  // namespace tovra::app
