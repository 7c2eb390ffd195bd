/*
 * Turns an engine status code and the context of a failure into a short English message. PatternOf
 * picks the code's pattern from a table whose last entry catches every code not listed.
 * EngineErrorMessage copies that pattern, and Piece supplies the file, field, index or SQL text
 * for each marker. The result, like any text passed to EngineText, is cut by os::CutCp949 at a
 * character boundary.
 */
#include "engine/base/DbStatus.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

// Markers in the patterns below: %f data file, %d field, %i index, %t SQL text.
constexpr std::pair<TStatus, const char*> kMessages[] = {
    {8705, "Beginning of file encountered in data file %f"},
    {8706, "End of file encountered in data file %f"},
    {8708, "Key not found in index %i of data file %f"},
    {8710, "Record not found in data file %f"},
    {8711, "End of blob data in data file %f reached prematurely"},
    {8962, "Data record buffers corrupt in data file %f"},
    {8963, "BLOB block buffers corrupt in data file %f"},
    {8965, "Index page buffers corrupt in data file %f"},
    {9217, "Error reading from data file %f"},
    {9218, "Error writing to data file %f"},
    {9220, "Cannot delete data file %f"},
    {9221, "Error accessing file header information for data file %f"},
    {9477, "Maximum record size exceeded in data file %f"},
    {9479, "The data file %f is full and cannot contain any more data"},
    {9482, "Too many filters defined for data file %f"},
    {9487, "Maximum or minimum limits on number of indexes or fields in an index exceeded in data file %f"},
    {9492, "Maximum or minimum limits on number of fields or field size exceeded in data file %f"},
    {9494, "Too many blobs opened in data file %f"},
    {9498, "Too many blob fields or invalid blob block size specified for data file %f"},
    {9729, "Duplicate key found in index %i of data file %f"},
    {9730, "The value for the field %d in data file %f is below the minimum allowable value"},
    {9731, "The value for the field %d in data file %f is above the maximum allowable value"},
    {9732, "A value must be provided for the field %d in data file %f"},
    {9985, "Invalid field number or name %d specified for data file %f"},
    {9993, "A primary index is already defined for data file %f and cannot be added again"},
    {9998, "Invalid blob offset into data file %f specified"},
    {10000, "Invalid field definition specified for the field %d in data file %f"},
    {10006, "Invalid default, min or max validity check, or expression specified for %d in data file %f"},
    {10010, "The secondary index name is missing or not specified for data file %f"},
    {10015, "Password provided for data file %fis invalid"},
    {10022, "Invalid secondary index name %i specified for data file %f"},
    {10023, "Invalid field number %d specified in index %i for data file %f"},
    {10026, "Invalid key size specified in index %i for data file %f"},
    {10027, "The secondary index %i already exists for data file %f"},
    {10029, "Invalid blob length in data file %f"},
    {10030, "Invalid blob handle for data file %f specified"},
    {10031, "Data file %f is already in use"},
    {10038, "Invalid or duplicate field name %d specified for data file %f"},
    {10050, "Invalid filter handle specified for data file %f"},
    {10051, "Invalid filter expression specified for data file %f"},
    {10055, "The primary index cannot be removed from data file %f"},
    {10241, "The data file %f is already locked by another user"},
    {10242, "Cannot unlock data file or record in data file %f"},
    {10249, "General lock failure with data file %f"},
    {10253, "Data file %f must be opened exclusively"},
    {10258, "Record in data file %f is in use by another user"},
    {10498, "Insufficient rights to data file %f, a password is required"},
    {10753, "Invalid blob field %d specified for data file %f"},
    {10758, "Database engine not initialized"},
    {11010, "Invalid path or file name for data file %f"},
    {11012, "Too many files open while attempting to open data file %f"},
    {11013, "Access denied to data file %f"},
    {11014, "Invalid file handle for data file %f"},
    {11016, "There is insufficient operating system memory available for the current operation"},
    {11017, "Invalid length for in-memory data file %f"},
    {11023, "Access denied to logical operating system device for data file %f"},
    {11025, "Data file %f has been moved"},
    {11047, "An unknown operating system error occurred with data file %f"},
    {11949, "SQL - %t"},
    {12035, "Data file %f is not the correct version"},
    {12292, "Invalid field type specified for index %i in data file %f"},
    {15878, "The language driver for data file %f is not available or installed"},
    {0, "Unknown error occurred with data file %f"},
};

// The search stops before the last entry, so an unlisted code makes find_if return that end, which
// is the fallback entry itself. Code 0 gets the fallback the same way. Code 9999 gives "Unknown
// error occurred with data file %f". A code listed twice would get its first pattern.
const char* PatternOf(TStatus code) {
    auto end = std::end(kMessages) - 1;  // the last entry is the fallback
    auto it = std::find_if(std::begin(kMessages), end, [code](const auto& e) { return e.first == code; });
    return it->second;
}

// Any marker letter other than f, d or i yields the SQL text, t included, so an unknown marker
// still substitutes a context text instead of being copied.
const std::string& Piece(char marker, const TErrorContext& context) {
    switch (marker) {
    case 'f': return context.fileName;
    case 'd': return context.fieldName;
    case 'i': return context.indexName;
    default: return context.sqlText;
    }
}

}  // namespace

// The pattern is walked one byte at a time: each '%' and the byte after it are replaced by a
// context text, and every other byte is copied. For 9217 with fileName "A.DB" the result is "Error
// reading from data file A.DB".
std::string EngineErrorMessage(TStatus code, const TErrorContext& context) {
    std::string message;
    for (const char* p = PatternOf(code); *p; ++p) {
        // A '%' that ends the pattern has no marker after it and is copied as a plain byte; the
        // check on p[1] also keeps ++p from stepping past the terminator.
        if (*p == '%' && p[1]) {
            message += Piece(*++p, context);
        } else {
            message += *p;
        }
        // Once the text passes the limit no more is built, since the cut below would drop it
        // anyway. With a 200-byte file name the 29-byte prefix plus the name reaches 229, and the
        // loop stops right after the substitution.
        if (message.size() > MaxMessageLength) break;
    }
    // The cut happens at a character boundary, so a message can end shorter than 127 bytes when
    // its last character would otherwise be split.
    return std::string(os::CutCp949(message, MaxMessageLength));
}

// The same kind of cut, with the larger MaxEngineText limit of 255 bytes.
std::string EngineText(std::string_view text) {
    return std::string(os::CutCp949(text, MaxEngineText));
}

}  // namespace orrisel::engine
