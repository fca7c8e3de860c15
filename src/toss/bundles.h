// ARCmail bundles in the inbound directory. Before the packets are tossed,
// each bundle (in name order) is unpacked into a private hidden directory
// of the inbound directory, checked whole, and its packets moved into the
// inbound directory, synced, before the bundle is deleted. From then on
// they are packets like any other, tossed exactly once by the packet's
// commit. A run killed in between leaves the bundle: the next run unpacks
// it again and passes over each packet already moved (same name or a name
// of its sequence, same bytes).
#pragma once

#include <string>
#include <string_view>

namespace vorlix {

struct TossContext;

// The private directory in the inbound directory; a hidden name, never a packet's.
inline constexpr const char* kBundleWorkDirectory = ".vbundle";

// An ARCmail bundle's name: *.su? .. *.sa? (the weekday and any digit or
// letter) and *.zip, in any case.
bool IsBundleName(std::string_view name);

// A member name that is a plain packet name (NAME.pkt, NAME of 1 to 8
// letters, digits, '_' or '-'), with no path of any kind.
bool IsPacketMemberName(std::string_view name);

// Unpacks every bundle of `directory` (the inbound directory). False when
// the toss must not go on in this run: a bundle whose packets were moved
// could not be deleted, and tossing them would toss them twice.
bool UnpackBundles(TossContext& t, const std::string& directory);

}  // namespace vorlix
