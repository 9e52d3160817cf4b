#pragma once

// The update feed: a small JSON document published beside a detached signature.
//
//   feed:      {"version": "1.4.0", "downloadURL": "https://...", "notes": {"en": "...", "tr": "..."}}
//   feed.sig:  the base64 text of the Ed25519 signature of the feed's exact bytes
//
// The public key that verifies it is built into the application as the base64 text of its 32 raw bytes.
// Nothing of the feed is read before its signature has been verified.

#include <QByteArray>
#include <QString>

#include <optional>

#include "app/model/UpdateController.hpp"

namespace tovra::app::UpdateFeed {

/// Whether `signature` (base64, white space around it ignored) is a valid Ed25519 signature of exactly
/// `feed` under `publicKey` (base64 of the raw 32-byte key). False for a malformed key or signature.
[[nodiscard]] bool verifySignature(const QByteArray& feed, const QByteArray& signature,
                                   const QString& publicKey);

/// The offer of a verified feed; absent when it is not the feed's form, its version is not a dotted
/// version, or its download address is not an https address with a host. "notes" and each of its
/// languages may be left out.
[[nodiscard]] std::optional<AvailableUpdate> parse(const QByteArray& feed);

/// Compares two dotted versions ("1.10.2"), missing trailing parts counting as 0: negative, 0 or
/// positive as `a` is older than, equal to or newer than `b`. Absent when either is not a version
/// (digits separated by single dots, at most 9 digits a part).
[[nodiscard]] std::optional<int> compareVersions(const QString& a, const QString& b);

}  // namespace tovra::app::UpdateFeed
