/*
 * Keeps the secrets in an ordered map and answers each CredentialStore call from it: the map is
 * read or changed at once, and the handler is queued to run later on `context`'s thread, never
 * inside the call.
 */
#include "app/model/MemoryCredentialStore.hpp"

namespace tovra::app {

void MemoryCredentialStore::read(const QString& account, QObject& context, ReadHandler handler) {
    // The value is taken now, so a write made before the handler runs does not change the answer.
    QMetaObject::invokeMethod(
        &context, [handler = std::move(handler), value = value(account)] { handler(value); },
        Qt::QueuedConnection);
}

void MemoryCredentialStore::write(const QString& account, const QString& value, QObject& context,
                                  WriteHandler handler) {
    setValue(account, value);
    // Always true: writing into the map cannot fail.
    QMetaObject::invokeMethod(
        &context, [handler = std::move(handler)] { handler(true); }, Qt::QueuedConnection);
}

void MemoryCredentialStore::remove(const QString& account, QObject& context, RemoveHandler handler) {
    removeValue(account);
    QMetaObject::invokeMethod(&context, std::move(handler), Qt::QueuedConnection);
}

std::optional<QString> MemoryCredentialStore::value(const QString& account) const {
    const auto it = values_.find(account);
    return it == values_.end() ? std::nullopt : std::optional<QString>(it->second);
}

void MemoryCredentialStore::setValue(const QString& account, const QString& value) {
    values_[account] = value;
}

void MemoryCredentialStore::removeValue(const QString& account) {
    values_.erase(account);
}

}  // namespace tovra::app
