/*
 * Reads a snapshot manifest as a stream of JSON events and writes one as indented JSON text, each
 * through a buffer of about 1 MiB. On reading, ReadManifestFile opens the file, a stream buffer
 * feeds its bytes to the nlohmann SAX parser, and the parser's events drive a handler that tracks
 * its place with a stack of frames. The handler fills the facts and passes each finished entry to
 * the sink; its finish() must run after the parse and before outcome() is asked. On writing, the
 * caller goes through Open, nested Begin and End calls, and Close. A write failure sticks until
 * the next Open, so the result of Close covers the whole file.
 */
#include "engine/ManifestFile.h"

#include <array>
#include <istream>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "engine/JsonDocument.h"
#include "engine/ObjectHash.h"
#include "engine/Paths.h"

namespace {

// ---- Reading ------------------------------------------------------------------------------

// A read-only stream over a Win32 file in large blocks; the parser takes it byte by byte.
// A leading UTF-8 byte-order mark is dropped when the file holds more than two bytes.
class HandleStreamBuffer : public std::streambuf {
public:
    // Borrows the handle and does not close it, so the handle must stay open for as long as the
    // stream is read.
    explicit HandleStreamBuffer(HANDLE file) : m_file(file), m_buffer(1 << 20) {}
    bool failed() const { return m_failed; }

protected:
    // Called by the stream when the current block is used up. End of file and a failed read both
    // return eof, so the parser cannot tell them apart; m_failed keeps the difference for the
    // caller to check after the parse.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        DWORD got = 0;
        if (!ReadFile(m_file, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &got, nullptr)) {
            m_failed = true;
            return traits_type::eof();
        }
        if (got == 0) return traits_type::eof();
        char* start = m_buffer.data();
        if (m_first && got >= 3 && static_cast<unsigned char>(start[0]) == 0xEF &&
            static_cast<unsigned char>(start[1]) == 0xBB && static_cast<unsigned char>(start[2]) == 0xBF)
            start += 3;
        // Cleared after the first block, so the same three bytes at the start of a later block
        // stay in the text as content.
        m_first = false;
        setg(start, start, m_buffer.data() + got);
        // A first block holding nothing but the byte-order mark leaves an empty range, and reading
        // *gptr() then would run past the data. The repeated call reads the next block; it cannot
        // recurse again, because m_first is now false and a block of zero bytes has already
        // returned eof.
        if (start == egptr()) return underflow();
        return traits_type::to_int_type(*gptr());
    }

private:
    HANDLE m_file;
    std::vector<char> m_buffer;
    bool m_first = true;
    bool m_failed = false;
};

// Closes the file on every way out of the reader, a thrown exception included.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// The position of a key here is its index in m_summary, m_top and the targets of finish(), so a
// change of order or length has to be made in all of them.
const char* const kCountKeys[7] = {"directories", "files", "storedObjects", "changed", "new", "modified", "deleted"};

// Linear search with an exact, case-sensitive match: "files" gives 1, "Files" gives -1.
int CountKeyIndex(const std::string& key) {
    for (int i = 0; i < 7; ++i)
        if (key == kCountKeys[i]) return i;
    return -1;
}

// Keeps the low 32 bits instead of clamping: 4294967297 (2^32 + 1) becomes 1.
int ToCount(int64_t value) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// The parser's events, walked against the manifest's shape. Only the members the program
// reads are looked at; everything else is passed over however deep it goes.
class ManifestHandler {
public:
    using json = nlohmann::json;

    // Both pointers are optional and not owned. With a null sink the entries are still walked, so
    // outcome() means the same either way.
    ManifestHandler(ManifestFacts* facts, ManifestEntrySink* entries) : m_facts(facts), m_entries(entries) {}

    enum class Outcome { Readable, NotParsed, NoEntries };
    // Before finish() has run this is NotParsed, because m_parsed starts out false. The order
    // matters: a root that is no object is reported as not parsed, not as lacking entries.
    Outcome outcome() const {
        if (!m_parsed || !m_rootIsObject) return Outcome::NotParsed;
        if (!m_hasEntries) return Outcome::NoEntries;
        return Outcome::Readable;
    }
    void finish(bool parsed) {
        m_parsed = parsed;
        if (!m_facts) return;
        int* const targets[7] = {&m_facts->directories, &m_facts->files,         &m_facts->storedObjects,
                                 &m_facts->changed,     &m_facts->newFiles,      &m_facts->modifiedFiles,
                                 &m_facts->deletedFiles};
        // Each count is chosen on its own. With "summary" {"files": 5} and top-level "files" 9 and
        // "changed" 2, files is 5 and changed is 2; a count found in neither place is 0.
        for (size_t i = 0; i < 7; ++i) *targets[i] = ToCount(m_summaryFound[i] ? m_summary[i] : m_topFound[i] ? m_top[i] : 0);
    }

    // SAX interface.
    bool null() { return Scalar(Value::Other); }
    bool boolean(bool) { return Scalar(Value::Other); }
    bool number_integer(json::number_integer_t value) { return Integer(value); }
    bool number_unsigned(json::number_unsigned_t value) {
        // Above the signed range a count clamps, as the document readers do.
        return Integer(value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value));
    }
    bool number_float(json::number_float_t, const json::string_t&) { return Scalar(Value::Other); }
    bool binary(json::binary_t&) { return Scalar(Value::Other); }
    bool string(json::string_t& value) {
        // The text belongs to the parser and is only used during this event; Scalar copies or
        // converts it before returning.
        m_text = &value;
        return Scalar(Value::Text);
    }
    bool key(json::string_t& name) {
        m_key = name;
        return true;
    }
    // Returning false ends the parse, and sax_parse then reports failure.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool start_object(std::size_t) { return Open(false); }
    bool start_array(std::size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

private:
    enum class Frame { Top, OriginDetails, Summary, Entries, Entry, Skip };
    enum class Value { Text, Integer, Other };
    // Indexes m_fieldSet and m_fieldText and must match the order of names in FieldIndex.
    // FieldCount has to stay last, as it gives the array sizes.
    enum EntryField { RootId, RelativePath, Type, Status, Hash, LastWriteUtc, Size, FieldCount };

    // What the value that comes next means, from the frame it stands in and its key.
    enum class Slot { Root, Ignore, Label, Origin, OriginDetails, Source, Summary, SummaryCount, TopCount, Entries,
                      EntryElement, Field };

    // Only the innermost frame and the latest key decide, so the same key means different things
    // by place: "files" is TopCount 1 at the top, SummaryCount 1 inside "summary", and ignored
    // inside an entry. m_key may be stale after a nested container closes, but the parser sends a
    // new key before the next member's value. Elements of "entries" have no key, so that frame
    // does not look at it.
    Slot NextSlot(int& index) const {
        index = -1;
        if (m_frames.empty()) return Slot::Root;
        switch (m_frames.back()) {
        case Frame::Top:
            if (m_key == "label") return Slot::Label;
            if (m_key == "origin") return Slot::Origin;
            if (m_key == "originDetails") return Slot::OriginDetails;
            if (m_key == "summary") return Slot::Summary;
            if (m_key == "entries") return Slot::Entries;
            index = CountKeyIndex(m_key);
            return index >= 0 ? Slot::TopCount : Slot::Ignore;
        case Frame::OriginDetails:
            return m_key == "source" ? Slot::Source : Slot::Ignore;
        case Frame::Summary:
            index = CountKeyIndex(m_key);
            return index >= 0 ? Slot::SummaryCount : Slot::Ignore;
        case Frame::Entries:
            return Slot::EntryElement;
        case Frame::Entry:
            index = FieldIndex(m_key);
            return index >= 0 ? Slot::Field : Slot::Ignore;
        case Frame::Skip:
        default:
            return Slot::Ignore;
        }
    }

    static int FieldIndex(const std::string& key) {
        static const char* const names[FieldCount] = {"rootId", "relativePath", "type", "status",
                                                      "hash",   "lastWriteUtc", "size"};
        for (int i = 0; i < FieldCount; ++i)
            if (key == names[i]) return i;
        return -1;
    }

    // A value of the wrong type (or a container) in a slot that wants a scalar: the member
    // counts as absent, as a typed read of a document would find it.
    void Clear(Slot slot, int index) {
        switch (slot) {
        case Slot::Label:
            if (m_facts) m_facts->label.Empty();
            break;
        case Slot::Origin:
            if (m_facts) m_facts->origin.Empty();
            break;
        case Slot::Source:
            if (m_facts) m_facts->source.Empty();
            break;
        case Slot::OriginDetails:
            if (m_facts) {
                m_facts->hasOriginDetails = false;
                m_facts->source.Empty();
            }
            break;
        case Slot::Summary:
            // A "summary" that is not an object also wipes the counts of an earlier one, so
            // finish() falls back to the top-level counts.
            m_summaryFound.fill(false);
            break;
        case Slot::SummaryCount:
            m_summaryFound[static_cast<size_t>(index)] = false;
            break;
        case Slot::TopCount:
            m_topFound[static_cast<size_t>(index)] = false;
            break;
        case Slot::Entries:
            m_hasEntries = false;
            m_entryCount = 0;
            if (m_entries) m_entries->Clear();
            break;
        case Slot::Field:
            m_fieldSet[static_cast<size_t>(index)] = false;
            m_fieldText[static_cast<size_t>(index)].clear();
            break;
        default:
            break;
        }
    }

    // Handles each value that is not a container. It returns true even for a value of the wrong
    // type, since false would stop the whole parse over one bad member.
    bool Scalar(Value kind) {
        int index = -1;
        const Slot slot = NextSlot(index);
        if (slot == Slot::Root) return true;  // a root that is no object: finish() reports it
        if (slot == Slot::EntryElement) {
            BadElement();
            return true;
        }
        const bool text = kind == Value::Text;
        switch (slot) {
        case Slot::Label:
            if (!text) Clear(slot, index);
            else if (m_facts) m_facts->label = FromUtf8(*m_text);
            break;
        case Slot::Origin:
            if (!text) Clear(slot, index);
            else if (m_facts) m_facts->origin = FromUtf8(*m_text);
            break;
        case Slot::Source:
            if (!text) Clear(slot, index);
            else if (m_facts) m_facts->source = FromUtf8(*m_text);
            break;
        case Slot::SummaryCount:
            m_summaryFound[static_cast<size_t>(index)] = kind == Value::Integer;
            // Stored even when the value is no integer and m_integer is left over from an earlier
            // one; the found flag set just before keeps finish() from using it.
            m_summary[static_cast<size_t>(index)] = m_integer;
            break;
        case Slot::TopCount:
            m_topFound[static_cast<size_t>(index)] = kind == Value::Integer;
            m_top[static_cast<size_t>(index)] = m_integer;
            break;
        case Slot::Field:
            // Size is the one field taken as a number. Its value goes to m_size, and its slot in
            // m_fieldText stays empty.
            if (index == Size) {
                m_fieldSet[Size] = kind == Value::Integer;
                m_size = m_integer;
            } else if (text) {
                m_fieldSet[static_cast<size_t>(index)] = true;
                m_fieldText[static_cast<size_t>(index)] = *m_text;
            } else {
                Clear(slot, index);
            }
            break;
        default:
            Clear(slot, index);  // an object or array member that holds a scalar
            break;
        }
        return true;
    }

    bool Integer(int64_t value) {
        m_integer = value;
        return Scalar(Value::Integer);
    }

    // Each path pushes exactly one frame, because the matching end event pops exactly one. A
    // container of no interest gets a Skip frame, and whatever opens inside it gets Skip as well.
    bool Open(bool array) {
        int index = -1;
        const Slot slot = NextSlot(index);
        switch (slot) {
        case Slot::Root:
            m_rootIsObject = !array;
            // An array at the root is still walked to its end under Skip; m_rootIsObject then
            // makes the outcome NotParsed.
            m_frames.push_back(array ? Frame::Skip : Frame::Top);
            return true;
        case Slot::OriginDetails:
            if (array) break;
            if (m_facts) {
                m_facts->hasOriginDetails = true;
                // A second "originDetails" replaces the first as a whole: {"source": "cli"}
                // followed by {} leaves the source empty.
                m_facts->source.Empty();
            }
            m_frames.push_back(Frame::OriginDetails);
            return true;
        case Slot::Summary:
            if (array) break;
            // Drops the counts of an earlier "summary", so members of two objects never mix.
            m_summaryFound.fill(false);
            m_frames.push_back(Frame::Summary);
            return true;
        case Slot::Entries:
            if (!array) break;
            // A later "entries" replaces an earlier one, as in a parsed document.
            Clear(slot, index);
            m_hasEntries = true;
            m_frames.push_back(Frame::Entries);
            return true;
        case Slot::EntryElement:
            if (array) {
                BadElement();
                m_frames.push_back(Frame::Skip);
                return true;
            }
            // Counted on opening, so the number is already right when FinishEntry reports damage:
            // the first element is 1.
            ++m_entryCount;
            // The field arrays are reused for each entry. Without this reset, an entry lacking
            // "hash" would take over the hash of the one before it.
            m_fieldSet.fill(false);
            for (std::string& text : m_fieldText) text.clear();
            m_frames.push_back(Frame::Entry);
            return true;
        default:
            break;
        }
        // Reached when a container stands where something else was wanted, or under a key that is
        // not read. For "label": {"source": "x"} the label is emptied and the inner "source" is
        // passed over.
        Clear(slot, index);
        m_frames.push_back(Frame::Skip);
        return true;
    }

    bool Close() {
        if (m_frames.empty()) return false;
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        return frame == Frame::Entry ? FinishEntry() : true;
    }

    // Runs at the closing brace, because the members may come in any order and can only be judged
    // together. The first failed check names the damage: an element lacking both "rootId" and
    // "hash" is reported for "rootId". An empty "relativePath" is accepted, an empty "rootId" is
    // not.
    bool FinishEntry() {
        const std::string& type = m_fieldText[Type];
        const bool isFile = type == "file";
        if (!m_fieldSet[RootId] || m_fieldText[RootId].empty()) return BadEntry("rootId");
        if (!m_fieldSet[RelativePath]) return BadEntry("relativePath");
        if (!m_fieldSet[Type] || (!isFile && type != "directory")) return BadEntry("type");
        SnapshotEntry entry;
        entry.hash = FromUtf8(m_fieldText[Hash]);
        CString hex;
        // Only a file needs a valid hash. A directory passes without one, and whatever hash text
        // it carries is handed on unchanged.
        if (isFile && (!m_fieldSet[Hash] || !GetObjectHex(entry.hash, hex))) return BadEntry("hash");
        if (!m_entries) return true;
        entry.rootId = FromUtf8(m_fieldText[RootId]);
        entry.relativePath = FromUtf8(m_fieldText[RelativePath]);
        entry.type = isFile ? CString(L"file") : CString(L"directory");
        entry.status = FromUtf8(m_fieldText[Status]);
        entry.lastWriteUtc = FromUtf8(m_fieldText[LastWriteUtc]);
        entry.size = m_fieldSet[Size] ? m_size : 0;
        m_entries->Add(std::move(entry));
        return true;
    }

    // A damaged element is left out and reported; the parse goes on with the next one. What
    // it still says is kept: its path for the report, and a hash that names an object, which
    // compaction must not take for unused.
    bool BadEntry(const char* member) {
        if (!m_entries) return true;
        ManifestDamage damage;
        damage.index = m_entryCount;
        damage.member = FromUtf8(std::string(member));
        if (m_fieldSet[RelativePath]) damage.relativePath = FromUtf8(m_fieldText[RelativePath]);
        CString hex;
        const CString hash = m_fieldSet[Hash] ? FromUtf8(m_fieldText[Hash]) : CString();
        // Keeps the hash as the manifest spells it, prefix and letter case included; the
        // lower-cased digits in hex serve only as the test.
        if (GetObjectHex(hash, hex)) damage.hash = hash;
        m_entries->Damaged(std::move(damage));
        return true;
    }
    void BadElement() {
        // Counted like an object so that later positions stay true: in [{...}, 7, {...}] the 7 is
        // reported as entry 2 and the last object is entry 3.
        ++m_entryCount;  // the element that is no object
        if (!m_entries) return;
        ManifestDamage damage;
        damage.index = m_entryCount;
        m_entries->Damaged(std::move(damage));
    }

    ManifestFacts* m_facts;
    ManifestEntrySink* m_entries;
    // The open containers from the outside in; empty before the root opens and after it closes.
    std::vector<Frame> m_frames;
    std::string m_key;
    std::string* m_text = nullptr;
    int64_t m_integer = 0;
    bool m_parsed = false;
    bool m_rootIsObject = false;
    bool m_hasEntries = false;
    int m_entryCount = 0;
    // Kept apart from m_top because "summary" may come before or after the top-level counts; the
    // choice waits for finish().
    std::array<int64_t, 7> m_summary{};
    std::array<bool, 7> m_summaryFound{};
    std::array<int64_t, 7> m_top{};
    std::array<bool, 7> m_topFound{};
    std::array<bool, FieldCount> m_fieldSet{};
    // Holds the raw UTF-8 text; conversion to CString waits until the entry is complete.
    std::array<std::string, FieldCount> m_fieldText;
    int64_t m_size = 0;
};

}  // namespace

CString DescribeManifestDamage(const ManifestDamage& damage) {
    if (damage.member.IsEmpty()) return FormatString(L"entry %d is not an object", damage.index);
    return FormatString(L"entry %d has no valid \"%s\"", damage.index, damage.member.GetString());
}

bool ReadManifestFile(const CString& path, ManifestFacts* facts, ManifestEntrySink* entries, CString& error) {
    if (facts) *facts = ManifestFacts();
    if (entries) entries->Clear();
    // Shared by the failure paths that report a parse error. It clears what was already delivered,
    // so the caller never keeps the first half of a manifest that broke off later.
    auto fail = [&] {
        if (facts) *facts = ManifestFacts();
        if (entries) entries->Clear();
        error.Format(L"Failed to parse snapshot manifest '%s'.", path.GetString());
        return false;
    };
    try {
        // Declared before the stream buffer, and so destroyed after it: the handle outlives its
        // reader.
        FileHandle file;
        file.handle = CreateFileW(ToExtendedLengthPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file.handle == INVALID_HANDLE_VALUE) return fail();
        LARGE_INTEGER length{};
        // The limit is 2 GiB; a file of exactly 2147483648 bytes is already refused.
        if (!GetFileSizeEx(file.handle, &length) || length.QuadPart >= 2147483648LL) return fail();

        HandleStreamBuffer buffer(file.handle);
        std::istream stream(&buffer);
        ManifestHandler handler(facts, entries);
        // The last two arguments are strict, which makes text after the root value an error, and
        // ignore_comments, which is off, so comments are errors too.
        const bool parsed = nlohmann::json::sax_parse(stream, &handler, nlohmann::json::input_format_t::json, true, false);
        // A read that fails right after the closing brace looks like a normal end to the parser,
        // so its success counts only when the buffer saw no failure.
        handler.finish(parsed && !buffer.failed());
        switch (handler.outcome()) {
        case ManifestHandler::Outcome::Readable:
            return true;
        case ManifestHandler::Outcome::NoEntries:
            if (facts) *facts = ManifestFacts();
            if (entries) entries->Clear();
            error = L"Snapshot manifest is missing an entries array.";
            return false;
        case ManifestHandler::Outcome::NotParsed:
        default:
            return fail();
        }
    } catch (...) {
        // Also catches what the sink throws and failed allocations, so these come back as false
        // with the parse error text.
        return fail();
    }
}

// ---- Writing ------------------------------------------------------------------------------

JsonStreamWriter::~JsonStreamWriter() { Abort(); }

void JsonStreamWriter::Fail(DWORD systemError) {
    // Keeps the first real error code. A later failure replaces it only while it is still 0:
    // Fail(0) then Fail(5) gives 5, and a following Fail(112) leaves 5.
    if (!m_failed || m_systemError == 0) m_systemError = systemError;
    m_failed = true;
}

bool JsonStreamWriter::Open(const CString& path) {
    // Closes a file still open from an earlier use and drops its unwritten text, so one writer can
    // serve several files in turn.
    Abort();
    m_failed = false;
    m_systemError = 0;
    m_levels.clear();
    m_buffer.clear();
    m_file = CreateFileW(ToExtendedLengthPath(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        Fail(GetLastError());
        return false;
    }
    // Only enters the buffer; nothing reaches the disk before the first Flush.
    Raw("\xEF\xBB\xBF", 3);
    return true;
}

void JsonStreamWriter::Raw(const char* text, size_t length) {
    m_buffer.append(text, length);
    // The only place that checks the size. Indent and Quoted also append to the buffer directly,
    // so it can pass 1 MiB by a little until the next Raw call.
    if (m_buffer.size() >= (1u << 20)) Flush();
}

void JsonStreamWriter::Flush() {
    size_t done = 0;
    // Once a write has failed the loop is skipped and the text below is still dropped, so later
    // calls neither write after a gap nor let the buffer grow.
    while (done < m_buffer.size() && !m_failed) {
        DWORD wrote = 0;
        // Capped at 1 GiB so that the length fits the DWORD WriteFile takes.
        const DWORD chunk = static_cast<DWORD>((std::min)(m_buffer.size() - done, static_cast<size_t>(1) << 30));
        if (m_file == INVALID_HANDLE_VALUE)
            Fail(0);
        else if (!WriteFile(m_file, m_buffer.data() + done, chunk, &wrote, nullptr))
            Fail(GetLastError());
        else if (wrote == 0)
            Fail(ERROR_WRITE_FAULT);
        done += wrote;
    }
    m_buffer.clear();
}

void JsonStreamWriter::Indent() {
    Raw("\n", 1);
    // The depth is the number of open levels, so callers must push a new level after this and pop
    // a finished one before it. That puts a closing bracket in the column of the line that opened
    // it.
    m_buffer.append(m_levels.size() * 2, ' ');
}

// Writes what stands between the previous value and this one. The second member of the outermost
// object gets a comma, a newline, two spaces, the quoted key and a colon with a space. The root
// value gets nothing, and a key given inside an array is ignored.
void JsonStreamWriter::BeforeValue(const char* key) {
    if (m_levels.empty()) return;
    Level& level = m_levels.back();
    if (!level.empty) Raw(",", 1);
    level.empty = false;
    Indent();
    if (key && !level.array) {
        Quoted(key);
        Raw(": ", 2);
    }
}

void JsonStreamWriter::Quoted(const std::string& utf8) {
    // The pretty printer's escapes; other bytes, UTF-8 sequences among them, go out as they are.
    Raw("\"", 1);
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char byte = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: 0xC3 shifted right by 5 is 6, so 2 bytes. A
        // continuation byte such as 0x80 in lead position gives 0 and is refused.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) {
            // No system call failed here, so m_systemError is left alone. The string stays
            // unfinished, and the failure shows when Close returns false.
            m_failed = true;  // not UTF-8: the document layer refuses to write it, and so does this
            return;
        }
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                m_failed = true;
                return;
            }
        if (length == 1) {
            switch (byte) {
            case '"': Raw("\\\"", 2); break;
            case '\\': Raw("\\\\", 2); break;
            case '\b': Raw("\\b", 2); break;
            case '\f': Raw("\\f", 2); break;
            case '\n': Raw("\\n", 2); break;
            case '\r': Raw("\\r", 2); break;
            case '\t': Raw("\\t", 2); break;
            default:
                if (byte < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    const char escaped[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                    Raw(escaped, 6);
                } else {
                    m_buffer.push_back(static_cast<char>(byte));
                }
            }
        } else {
            Raw(utf8.data() + i, length);
        }
        i += length;
    }
    Raw("\"", 1);
}

void JsonStreamWriter::BeginObject(const char* key) {
    BeforeValue(key);
    Raw("{", 1);
    // Pushed after the bracket is written, so BeforeValue places this container by its parent's
    // level and its members by its own.
    m_levels.push_back(Level{false, true});
}

void JsonStreamWriter::BeginArray(const char* key) {
    BeforeValue(key);
    Raw("[", 1);
    m_levels.push_back(Level{true, true});
}

void JsonStreamWriter::EndObject() {
    // Needs a matching BeginObject, since back() on an empty stack is undefined. An empty object
    // closes on the same line as {}.
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) Indent();
    Raw("}", 1);
}

void JsonStreamWriter::EndArray() {
    const bool empty = m_levels.back().empty;
    m_levels.pop_back();
    if (!empty) Indent();
    Raw("]", 1);
}

void JsonStreamWriter::String(const char* key, const CString& value) {
    BeforeValue(key);
    Quoted(ToUtf8(value));
}

void JsonStreamWriter::Integer(const char* key, int64_t value) {
    BeforeValue(key);
    Raw(std::to_string(value));
}

void JsonStreamWriter::Unsigned(const char* key, uint64_t value) {
    BeforeValue(key);
    Raw(std::to_string(value));
}

void JsonStreamWriter::Boolean(const char* key, bool value) {
    BeforeValue(key);
    value ? Raw("true", 4) : Raw("false", 5);
}

// Must be called for the file to be complete, as the destructor discards buffered text. Returns
// false when no file is open.
bool JsonStreamWriter::Close() {
    Flush();
    if (m_file == INVALID_HANDLE_VALUE) return false;
    // Has Windows write its cached data to the disk, so a write error that only appears there is
    // still reported. The handle is closed even when this fails.
    if (!FlushFileBuffers(m_file)) Fail(GetLastError());
    if (!CloseHandle(m_file)) Fail(GetLastError());
    m_file = INVALID_HANDLE_VALUE;
    return !m_failed;
}

// Leaves the partly written file on disk; removing it is up to the caller. The failure state stays
// as it is, so SystemError() can still be read afterwards. After Close it finds no handle and does
// no harm.
void JsonStreamWriter::Abort() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_buffer.clear();
}
