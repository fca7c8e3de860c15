// Maximum lengths of every stored text field, in one place. A longer value is
// cut to its limit when it is assigned, without a message.
#pragma once

#include <cstddef>

namespace vorlix {

// Generic
inline constexpr size_t kTextMax = 255;       // any text
inline constexpr size_t kPathMax = 79;        // a DOS path text
inline constexpr size_t kDirectoryMax = 67;   // a DOS directory text

// Run sequence and options
inline constexpr size_t kProgramDirectoryMax = 67;
inline constexpr size_t kProgramPathMax = 79;
inline constexpr size_t kNoticeboardRootMax = 79;
inline constexpr size_t kFileServerNameMax = 255;
inline constexpr size_t kKeyboardLayoutMax = 2;
inline constexpr size_t kHeaderNameMax = 80;
inline constexpr size_t kNetmailFileMax = 79;
inline constexpr size_t kIllegalOptionPositions = 20;

// Messages and log
inline constexpr size_t kMessageEntryMax = 79;
inline constexpr size_t kLogFileNameMax = 67;

// Configuration (vorlix.ini)
inline constexpr size_t kConfigLineMax = 255;
inline constexpr size_t kConfigKeyMax = 70;
inline constexpr size_t kAddressTextMax = 20;
inline constexpr size_t kPacketPasswordMax = 8;  // the whole packet field, without a NUL when full
inline constexpr size_t kConfigDirectoryMax = 67;
inline constexpr size_t kConfigFileNameMax = 79;
inline constexpr size_t kOriginTextMax = 33;
inline constexpr size_t kEchoPathMax = 255;
inline constexpr size_t kSysOpAliasMax = 15;
inline constexpr size_t kTimeZoneMax = 10;
inline constexpr size_t kGatewayNameMax = 15;
inline constexpr size_t kInternetGatewayMax = 255;
inline constexpr size_t kNetWareGroupMax = 15;
inline constexpr size_t kBadBoardMax = 25;
inline constexpr size_t kDuplicateBoardMax = 25;
inline constexpr size_t kAreaLineMax = 255;

// Pegasus Mail environment
inline constexpr size_t kStaticNewMailPathMax = 67;
inline constexpr size_t kQueryProgramMax = 79;
inline constexpr size_t kZeroTextRead = 80;
inline constexpr size_t kZeroTextMax = 79;
inline constexpr size_t kGateBlockNameMax = 15;
inline constexpr size_t kTemplateMax = 79;

// Alias list
inline constexpr size_t kAliasFullNameMax = 36;
inline constexpr size_t kAliasUserNameMax = 15;

// Area table
inline constexpr size_t kAreaTagMax = 63;
inline constexpr size_t kAreaTopicMax = 200;
inline constexpr size_t kAreaDirectoryMax = 67;
inline constexpr size_t kAreaBossMax = 20;
inline constexpr size_t kRootPrefixMax = 255;
inline constexpr size_t kNbIdPathMax = 79;
inline constexpr size_t kAreaKeyMax = 20;

// National language support
inline constexpr size_t kCurrencySymbolMax = 5;
inline constexpr size_t kSeparatorMax = 2;
inline constexpr size_t kAlphabetSettingMax = 10;
inline constexpr size_t kTitleMax = 4;

// Translation tables
inline constexpr size_t kReplacementMax = 10;
inline constexpr size_t kCharsetNameMax = 19;  // 20 bytes of room with the NUL
inline constexpr size_t kResourceBaseMax = 8;
inline constexpr size_t kResourceExtensionMax = 4;

// Names and addresses
inline constexpr size_t kFidoNameMax = 36;
inline constexpr size_t kHexSerialDigits = 8;
inline constexpr size_t kResolvedUserMax = 255;
inline constexpr size_t kNewMailDirectoryMax = 67;
inline constexpr size_t kAnswerBufferSize = 255;

// NetWare
inline constexpr size_t kNetWareRequestSize = 301;
inline constexpr size_t kNetWareReplySize = 1000;
inline constexpr size_t kServerNameMax = 48;
inline constexpr size_t kObjectNameMax = 48;
inline constexpr size_t kConnectionNameMax = 25;
inline constexpr size_t kFullNameMax = 127;
inline constexpr size_t kCanonicalPathMax = 79;
inline constexpr size_t kBinderyNameMax = 47;       // bindery object and server names (48 bytes with the NUL)
inline constexpr size_t kPropertySegmentSize = 128;  // one segment of a property value

// Packets
inline constexpr size_t kPacketHeaderSize = 58;
inline constexpr size_t kPackedMessageHeaderSize = 34;
inline constexpr size_t kPacketDateFieldSize = 20;
inline constexpr size_t kPacketDateTextMax = 20;
inline constexpr size_t kToNameMax = 36;      // kept by the reader
inline constexpr size_t kFromNameMax = 36;
inline constexpr size_t kSubjectMax = 72;
inline constexpr size_t kToNameWritten = 35;  // FTS-0001 maxima, written
inline constexpr size_t kFromNameWritten = 35;
inline constexpr size_t kSubjectWritten = 71;
inline constexpr size_t kPacketPasswordField = 8;

// Packet buffer
inline constexpr size_t kPacketBufferSize = 65000;
// The most a packed message (its texts and body) may take: it is held whole
// for the two passes over its body. Far above any real message; one that
// runs past it is cut there like a packet that ends early, so a packet
// without NULs costs no more memory than this.
inline constexpr size_t kPackedMessageMax = 16u * 1024 * 1024;
inline constexpr size_t kWriteOutThreshold = 64000;

// Message summary and outgoing conversion
inline constexpr size_t kKludgeValueMax = 80;
inline constexpr size_t kMessageIdPartMax = 20;
inline constexpr size_t kPhysicalLineMax = 250;
inline constexpr size_t kQpLineMax = 75;
inline constexpr size_t kMessageFileLineMax = 255;
inline constexpr size_t kMailerMax = 80;
inline constexpr size_t kCharsetFieldMax = 20;
inline constexpr size_t kOutgoingDateMax = 19;

}  // namespace vorlix
