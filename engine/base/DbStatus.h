#pragma once
// Engine status codes and the English message of each. A failure is named
// by its code; the message adds the data file, field, index or SQL text the
// failure concerns.
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::engine {

// A status code: 0 for success, else what failed. [[nodiscard]], and the
// engine builds turn a dropped one into an error: a caller handles it
// (CheckEngineStatus raises it) or ignores it on purpose with (void) and a
// comment saying why.
struct [[nodiscard]] TStatus {
    std::uint16_t code = 0;

    constexpr TStatus() noexcept = default;
    constexpr TStatus(std::uint16_t value) noexcept : code(value) {}
    constexpr operator std::uint16_t() const noexcept { return code; }
};

namespace status {
inline constexpr TStatus Ok = 0;
inline constexpr TStatus Bof = 8705;
inline constexpr TStatus Eof = 8706;
inline constexpr TStatus KeyNotFound = 8708;
inline constexpr TStatus RecordNotFound = 8710;
inline constexpr TStatus EndOfBlob = 8711;
inline constexpr TStatus CorruptRecordBuffers = 8962;
inline constexpr TStatus CorruptBlobBuffers = 8963;
inline constexpr TStatus CorruptIndexBuffers = 8965;
inline constexpr TStatus ReadError = 9217;
inline constexpr TStatus WriteError = 9218;
inline constexpr TStatus DeleteError = 9220;
inline constexpr TStatus HeaderError = 9221;
inline constexpr TStatus RecordTooLarge = 9477;
inline constexpr TStatus TableFull = 9479;
inline constexpr TStatus TooManyFilters = 9482;
inline constexpr TStatus IndexLimits = 9487;
inline constexpr TStatus FieldLimits = 9492;
inline constexpr TStatus TooManyOpenBlobs = 9494;
inline constexpr TStatus BlobFieldsOrBlockSize = 9498;
inline constexpr TStatus DuplicateKey = 9729;
inline constexpr TStatus BelowMinimum = 9730;
inline constexpr TStatus AboveMaximum = 9731;
inline constexpr TStatus ValueRequired = 9732;
inline constexpr TStatus UnknownField = 9985;
inline constexpr TStatus PrimaryIndexExists = 9993;
inline constexpr TStatus BadBlobOffset = 9998;
inline constexpr TStatus BadFieldDefinition = 10000;
inline constexpr TStatus BadValidityCheck = 10006;
inline constexpr TStatus IndexNameMissing = 10010;
inline constexpr TStatus WrongPassword = 10015;
inline constexpr TStatus UnknownIndex = 10022;
inline constexpr TStatus BadIndexField = 10023;
inline constexpr TStatus BadKeySize = 10026;
inline constexpr TStatus IndexExists = 10027;
inline constexpr TStatus BadBlobLength = 10029;
inline constexpr TStatus BadBlobHandle = 10030;
inline constexpr TStatus FileInUse = 10031;
inline constexpr TStatus BadFieldName = 10038;
inline constexpr TStatus BadFilterHandle = 10050;
inline constexpr TStatus BadFilterExpression = 10051;
inline constexpr TStatus PrimaryIndexNotRemovable = 10055;
inline constexpr TStatus TableLocked = 10241;
inline constexpr TStatus UnlockFailed = 10242;
inline constexpr TStatus LockFailure = 10249;
inline constexpr TStatus ExclusiveNeeded = 10253;
inline constexpr TStatus RecordLocked = 10258;
inline constexpr TStatus PasswordRequired = 10498;
inline constexpr TStatus NotABlobField = 10753;
inline constexpr TStatus EngineNotStarted = 10758;
inline constexpr TStatus BadPath = 11010;
inline constexpr TStatus TooManyOpenFiles = 11012;
inline constexpr TStatus AccessDenied = 11013;
inline constexpr TStatus BadHandle = 11014;
inline constexpr TStatus OutOfMemory = 11016;
inline constexpr TStatus BadMemoryFileLength = 11017;
inline constexpr TStatus DeviceAccessDenied = 11023;
inline constexpr TStatus FileMoved = 11025;
inline constexpr TStatus OsError = 11047;
inline constexpr TStatus SqlError = 11949;
inline constexpr TStatus WrongVersion = 12035;
inline constexpr TStatus BadIndexFieldType = 12292;
inline constexpr TStatus LocaleNotAvailable = 15878;
}  // namespace status

// Engine texts hold at most this many bytes.
inline constexpr std::size_t MaxEngineText = 255;
// Messages are cut to this many bytes.
inline constexpr std::size_t MaxMessageLength = 127;

// The text cut to MaxEngineText bytes at a character boundary.
std::string EngineText(std::string_view text);

// What the last failure concerned; kept in the engine session.
struct TErrorContext {
    TStatus code = 0;
    std::string fieldName;
    std::string fileName;
    std::string sqlText;
    std::string indexName;
};

// The message of a code with the given context, cut to MaxMessageLength
// bytes at a character boundary.
std::string EngineErrorMessage(TStatus code, const TErrorContext& context);

}  // namespace orrisel::engine
