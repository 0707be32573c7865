#pragma once
// The field table: every field of the configuration image described once,
// by its path in the configuration file ("Numeri[].Numero" stands for
// "image.Numeri[3].Numero" and every other index), with the language text
// of its caption, how many characters the module keeps and which ones, and
// the range and default of a number.
//
// The editing pages take their limits from here, kiro-cli check tests a
// file against it, and the archive's differences name a field by its caption.

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kiro {

struct Tag_GlobalBuffer;

// Which characters a text field accepts.
enum class FieldChars {
    Any,          // every Windows-1252 character but the control characters
    Digits,       // 0-9
    PlusDigits,   // "+" and 0-9
    DialDigits,   // 0-9, "*" and ","
    CentreDigits, // 0-9, "*", "+" and ","
    Alnum,        // A-Z, a-z, 0-9
    AlnumSpace,   // A-Z, a-z, 0-9 and the space
    HexUpper,     // 0-9, A-F
    SmsText,      // the characters 32-90 and 97-122 (no [ \ ] ^ _ ` nor above z)
    Login,        // as Any, without the space, "!", "$", ",", ";" and the pound sign
};

enum class FieldKind { Text, Number, Flag, DateTime };

// Device types a row applies to (bits); a path may have one row per type
// where the module keeps a different length.
enum : unsigned {
    ForKiroA = 1,
    ForKiroI = 2,
    ForKiroG = 4,
    ForAll = 7,
};
unsigned DeviceBit(int tipoCentrale);

struct FieldInfo {
    const char *path;     // "Opzioni.Prefisso", "Numeri[].Numero", "TestiSms[]"
    int caption;          // language text number; 0 when the field has no caption of its own
    FieldKind kind;
    int capacity;         // Text: characters the module keeps
    FieldChars chars;     // Text: which characters
    qint64 min;           // Number: range
    qint64 max;
    qint64 def;           // Number: default
    unsigned devices = ForAll;
};

const std::vector<FieldInfo> &Fields();

// "image.Numeri[3].Numero", "Numeri[3].Numero" and "Numeri[].Numero" all
// name the same row. The row for the device type when the path has more
// than one; nullptr for a path the table does not hold.
const FieldInfo *FindField(QStringView path, int tipoCentrale = 0);
// The caption's language text number of a path; 0 when none is known.
int FieldCaption(QStringView path);
// The path without "image." and without indexes.
QString FieldPattern(QStringView path);

// True when the character may be typed into a field of that kind.
bool FieldCharAllowed(FieldChars chars, QChar ch);

// What the module can hold of a text: characters outside the field's set
// (or outside Windows-1252) are dropped, then the text is cut to the
// capacity. *dropped and *cut, when given, say what was changed.
QString CleanFieldText(const FieldInfo &field, const QString &text, int *dropped = nullptr,
                       int *cut = nullptr);
// True when the text needs no cleaning.
bool FieldTextValid(const FieldInfo &field, const QString &text);

// What a Load read, checked against the table: the first text field whose
// value differs between `before` (the image the Load started from) and
// `after` (the one it read) and holds a character that cannot come from a
// module - a control character in any text, anything but the field's
// characters in a number field (a phone number with a letter: a byte
// changed or lost on the line). Blanks at either end are let pass. The
// message names the path, the value and the rule; nullopt when all is well.
std::optional<QString> LoadedFieldProblem(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after,
                                          int tipoCentrale);

} // namespace kiro
