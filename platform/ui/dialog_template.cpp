/*
 * Converts dialog templates between the typed DialogSpec and the little-endian binary form. Writer
 * appends words and zero-terminated UTF-16 texts to a growing byte vector. Reader walks a caller's
 * buffer with a cursor, and each of its reads checks the bounds and answers false rather than
 * reading past the end, so parseDialogTemplate gives up with nullopt at the first failure.
 * kClasses maps each known ControlKind to a predefined atom or to one of the layer's class names,
 * in both directions.
 */
#include "platform/ui/dialog_template.h"

#include <QString>
#include <QStringDecoder>
#include <string_view>

namespace platform::ui {

namespace {

// A non-zero atom marks a predefined class, written as 0xFFFF followed by the atom; zero means the
// class goes by its name.
struct ClassName {
    ControlKind kind;
    std::uint16_t atom;  // 0: named
    const char* name;
};

const ClassName kClasses[] = {
    {ControlKind::Button, kAtomButton, nullptr},       {ControlKind::Edit, kAtomEdit, nullptr},
    {ControlKind::Static, kAtomStatic, nullptr},       {ControlKind::ListBox, kAtomListBox, nullptr},
    {ControlKind::ScrollBar, kAtomScrollBar, nullptr}, {ControlKind::ComboBox, kAtomComboBox, nullptr},
    {ControlKind::MaskEdit, 0, kClassMaskEdit},        {ControlKind::SpinButton, 0, kClassSpinButton},
    {ControlKind::ReportList, 0, kClassReportList},    {ControlKind::TabHost, 0, kClassTabHost},
    {ControlKind::ProgressBar, 0, kClassProgressBar},
};

// UTF-8 to UTF-16 whole: a leading U+FEFF is a character of the text, not a byte-order mark to
// drop (QString::fromUtf8 drops it, so such a text would lose its first character when written).
QString fromUtf8Whole(std::string_view utf8) {
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

class Writer {
public:
    void u16(std::uint16_t v) {
        // The low byte comes first, which makes every word little-endian.
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // Negative values are stored in two's complement; for example, -1 is written as 0xFFFF.
    void i16(int v) { u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
    void text(const std::string& utf8) {
        const QString s = fromUtf8Whole(utf8);
        // Each UTF-16 code unit is written separately, so a character outside the BMP takes two
        // units.
        for (QChar c : s) u16(c.unicode());
        u16(0);
    }
    void align4() {
        while (bytes.size() % 4 != 0) bytes.push_back(0);
    }
    std::vector<std::uint8_t> bytes;
};

class Reader {
public:
    Reader(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
    bool u16(std::uint16_t& v) {
        // pos is tested against size first so that size - pos cannot wrap around.
        if (pos > size || size - pos < 2) return false;
        v = static_cast<std::uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return true;
    }
    bool u32(std::uint32_t& v) {
        std::uint16_t lo, hi;
        if (!u16(lo) || !u16(hi)) return false;
        v = lo | (static_cast<std::uint32_t>(hi) << 16);
        return true;
    }
    bool i16(int& v) {
        std::uint16_t u;
        if (!u16(u)) return false;
        // The value is sign-extended, so 0xFFFF reads back as -1.
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool text(std::string& out) {
        QString s;
        for (;;) {
            std::uint16_t c;
            // A text with no terminator before the end of the block fails.
            if (!u16(c)) return false;
            if (c == 0) break;
            s.append(QChar(c));
        }
        out = s.toUtf8().toStdString();
        return true;
    }
    // none / ordinal / text
    bool sz(bool& isOrdinal, std::uint16_t& ordinal, std::string& out) {
        std::uint16_t first;
        // The start is kept so that, when the first unit is a character, it is read again as part
        // of the text.
        std::size_t start = pos;
        if (!u16(first)) return false;
        isOrdinal = false;
        ordinal = 0;
        out.clear();
        if (first == 0) return true;
        if (first == 0xFFFF) {
            isOrdinal = true;
            return u16(ordinal);
        }
        pos = start;
        return text(out);
    }
    bool align4() {
        // Rounds up to a multiple of 4: pos 6 becomes 8, and pos 8 stays 8.
        std::size_t aligned = (pos + 3) & ~static_cast<std::size_t>(3);
        if (aligned > size) return false;
        pos = aligned;
        return true;
    }
    bool skip(std::size_t n) {
        // Every successful read keeps pos at or below size, so this subtraction cannot wrap
        // around.
        if (n > size - pos) return false;
        pos += n;
        return true;
    }
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

}  // namespace

DialogSpec makeFontDialog(std::uint32_t style, std::string caption, int cx, int cy) {
    DialogSpec spec;
    // The set-font bit is what makes the writer emit the point size and the face.
    spec.style = style | ds::SetFont;
    spec.fontFace = "MS Sans Serif";
    spec.fontPoints = 8;
    spec.caption = std::move(caption);
    spec.cx = cx;
    spec.cy = cy;
    return spec;
}

ControlSpec makeControl(int id, ControlKind kind, std::string text, int x, int y, int cx, int cy, std::uint32_t style) {
    ControlSpec c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style | ws::Child | ws::Visible;
    return c;
}

std::vector<std::uint8_t> writeDialogTemplate(const DialogSpec& spec) {
    Writer w;
    w.u32(spec.style);
    w.u32(spec.exStyle);
    // The control count is stored in 16 bits.
    w.u16(static_cast<std::uint16_t>(spec.controls.size()));
    w.i16(spec.x);
    w.i16(spec.y);
    w.i16(spec.cx);
    w.i16(spec.cy);
    // The dialog's menu and class are always written as none; DialogSpec has no fields for them.
    w.u16(0);  // no menu
    w.u16(0);  // default class
    w.text(spec.caption);
    if (spec.style & ds::SetFont) {
        w.u16(static_cast<std::uint16_t>(spec.fontPoints));
        w.text(spec.fontFace);
    }
    for (const ControlSpec& c : spec.controls) {
        w.align4();
        w.u32(c.style);
        w.u32(c.exStyle);
        w.i16(c.x);
        w.i16(c.y);
        w.i16(c.cx);
        w.i16(c.cy);
        // An id of -1 is stored as 0xFFFF, which the parser maps back to -1.
        w.u16(static_cast<std::uint16_t>(c.id));
        const ClassName* cls = nullptr;
        // Each kind appears once in kClasses; Unknown has no entry, so cls stays null and the
        // spec's own className is written.
        for (const ClassName& k : kClasses)
            if (k.kind == c.kind) cls = &k;
        if (cls && cls->atom) {
            w.u16(0xFFFF);
            w.u16(cls->atom);
        } else {
            w.text(cls ? std::string(cls->name) : c.className);
        }
        // A non-zero titleOrdinal is written as 0xFFFF plus that number, and the text is then
        // ignored.
        if (c.titleOrdinal != 0) {
            w.u16(0xFFFF);
            w.u16(static_cast<std::uint16_t>(c.titleOrdinal));
        } else {
            w.text(c.text);
        }
        w.u16(0);  // no creation data
    }
    return w.bytes;
}

std::optional<DialogSpec> parseDialogTemplate(const std::uint8_t* data, std::size_t size) {
    if (!data) return std::nullopt;
    Reader r(data, size);
    DialogSpec spec;
    std::uint16_t count;
    if (!r.u32(spec.style) || !r.u32(spec.exStyle) || !r.u16(count) || !r.i16(spec.x) || !r.i16(spec.y) ||
        !r.i16(spec.cx) || !r.i16(spec.cy))
        return std::nullopt;
    bool ordinal;
    std::uint16_t number;
    std::string ignored;
    // The menu and class are read, whether ordinal or text, and then dropped.
    if (!r.sz(ordinal, number, ignored))  // menu
        return std::nullopt;
    if (!r.sz(ordinal, number, ignored))  // class
        return std::nullopt;
    if (!r.text(spec.caption)) return std::nullopt;
    if (spec.style & ds::SetFont) {
        std::uint16_t points;
        if (!r.u16(points) || !r.text(spec.fontFace)) return std::nullopt;
        spec.fontPoints = points;
    }
    spec.controls.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        ControlSpec c;
        std::uint16_t id;
        if (!r.align4() || !r.u32(c.style) || !r.u32(c.exStyle) || !r.i16(c.x) || !r.i16(c.y) || !r.i16(c.cx) ||
            !r.i16(c.cy) || !r.u16(id))
            return std::nullopt;
        // 0xFFFF becomes -1, mirroring the writer.
        c.id = id == 0xFFFF ? -1 : id;
        std::string className;
        if (!r.sz(ordinal, number, className)) return std::nullopt;
        c.kind = ControlKind::Unknown;
        for (const ClassName& k : kClasses) {
            // An ordinal is matched only against atom entries, and a name only against named
            // entries, with case ignored: "kitmaskedit" gives MaskEdit.
            if (ordinal ? (k.atom != 0 && k.atom == number)
                        : (k.atom == 0 &&
                           QString::fromUtf8(k.name).compare(fromUtf8Whole(className), Qt::CaseInsensitive) == 0))
                c.kind = k.kind;
        }
        // A class that is not recognised keeps its name; an unknown atom leaves className empty.
        if (c.kind == ControlKind::Unknown) c.className = ordinal ? std::string() : className;
        std::string title;
        if (!r.sz(ordinal, number, title)) return std::nullopt;
        if (ordinal)
            c.titleOrdinal = number;
        else
            c.text = title;
        std::uint16_t extra;
        if (!r.u16(extra)) return std::nullopt;
        // The size counts its own two bytes. A value above 2 skips the rest: 6 skips 4 bytes,
        // while 0, 1 and 2 skip nothing.
        if (extra > 2 && !r.skip(extra - 2u)) return std::nullopt;
        spec.controls.push_back(std::move(c));
    }
    return spec;
}

}  // namespace platform::ui
