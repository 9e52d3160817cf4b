/*
 * Keeps secrets in the keychain through one-shot qtkeychain jobs built by `startJob`, each
 * deleting itself when finished. A MemoryCredentialStore holds, for this run, any secret the
 * keychain would not take. A read checks memory first; a failed write moves the secret into
 * memory, a successful one clears the memory copy, and a remove clears both.
 */
#include "app/platform/SecretServiceCredentialStore.hpp"

#include <QPointer>

#include <qt6keychain/keychain.h>

namespace tovra::app {
namespace {

/// Starts a job that deletes itself when it has finished. The job is never given a parent: the
/// keychain calls back into it, so it must outlive whoever started it.
template <class JobType>
void startJob(const QString& service, const QString& account, QObject& receiver,
              std::function<void(JobType&)> finished, const std::function<void(JobType&)>& prepare = {}) {
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(account);
    if (prepare) {
        // Runs before `start`, while the caller's arguments that the preparation borrows are still
        // alive.
        prepare(*job);
    }
    QObject::connect(
        job, &QKeychain::Job::finished, &receiver,
        [finished = std::move(finished)](QKeychain::Job* done) { finished(*static_cast<JobType*>(done)); });
    job->start();
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {
}

void SecretServiceCredentialStore::read(const QString& account, QObject& context, ReadHandler handler) {
    if (memory_.value(account)) {
        memory_.read(account, context, std::move(handler));
        return;
    }
    startJob<QKeychain::ReadPasswordJob>(service_, account, context,
                                         [handler = std::move(handler)](QKeychain::ReadPasswordJob& job) {
                                             if (job.error() == QKeychain::NoError) {
                                                 handler(job.textData());
                                             } else {
                                                 handler(std::nullopt);
                                             }
                                         });
}

void SecretServiceCredentialStore::write(const QString& account, const QString& value, QObject& context,
                                         WriteHandler handler) {
    // The job reports to the store rather than to `context`, so the memory fallback is updated
    // even when the caller is gone. The caller's handler runs only while its context lives, and is
    // always told true.
    startJob<QKeychain::WritePasswordJob>(
        service_, account, *this,
        [this, account, value, context = QPointer<QObject>(&context),
         handler = std::move(handler)](QKeychain::WritePasswordJob& job) {
            if (job.error() == QKeychain::NoError) {
                memory_.removeValue(account);
            } else {
                memory_.setValue(account, value);
            }
            if (context) {
                handler(true);
            }
        },
        [&value](QKeychain::WritePasswordJob& job) { job.setTextData(value); });
}

void SecretServiceCredentialStore::remove(const QString& account, QObject& context, RemoveHandler handler) {
    // Dropped at once, so a later read goes to the keychain even before this job ends; the handler
    // runs whatever the job's error.
    memory_.removeValue(account);
    startJob<QKeychain::DeletePasswordJob>(
        service_, account, context,
        [handler = std::move(handler)](QKeychain::DeletePasswordJob&) { handler(); });
}

}  // namespace tovra::app
