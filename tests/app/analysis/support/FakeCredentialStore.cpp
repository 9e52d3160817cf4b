/*
 * Each call first appends an entry to `calls`, then changes or reads `values` at once. Only after
 * that is its handler posted to `context` as a queued call, so the caller hears back on a later
 * event-loop turn, never inside the call itself. With a context object, Qt drops the posted call
 * if `context` is destroyed first.
 */
#include "app/analysis/support/FakeCredentialStore.hpp"

namespace tovra::test {

void FakeCredentialStore::read(const QString& account, QObject& context, ReadHandler handler) {
    calls.push_back("read " + account.toStdString());
    std::optional<QString> value;
    // A stored value still reads as missing while failReads is set; an unknown account reads as
    // missing in any case.
    if (const auto it = values.find(account); it != values.end() && !failReads) {
        value = it->second;
    }
    QMetaObject::invokeMethod(
        &context, [handler = std::move(handler), value] { handler(value); }, Qt::QueuedConnection);
}

void FakeCredentialStore::write(const QString& account, const QString& value, QObject& context,
                                WriteHandler handler) {
    calls.push_back("write " + account.toStdString());
    if (!failWrites) {
        values[account] = value;
    }
    // `stored` is captured at call time, so flipping failWrites before the handler runs does not
    // change what it reports.
    QMetaObject::invokeMethod(
        &context, [handler = std::move(handler), stored = !failWrites] { handler(stored); },
        Qt::QueuedConnection);
}

void FakeCredentialStore::remove(const QString& account, QObject& context, RemoveHandler handler) {
    calls.push_back("remove " + account.toStdString());
    // Erasing an absent account is allowed, and the handler is still posted.
    values.erase(account);
    QMetaObject::invokeMethod(&context, std::move(handler), Qt::QueuedConnection);
}

}  // namespace tovra::test
