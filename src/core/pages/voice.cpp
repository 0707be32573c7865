#include "core/pages/voice.h"

#include "core/pages/common.h"
#include "core/pages/inputs.h"

namespace kiro {

bool SelectVoiceMessage(Tag_GlobalBuffer &image, int input, const QString &description)
{
    if (input < 0 || input > Input4)
        return false;
    if (image.Ingressi[size_t(input)].Serv || (input == Input4 && image.Opzioni.UsaGsm))
        return false;
    const QStringList list = VoiceMessageList(image);
    const int index = int(list.indexOf(description));
    if (index < 0)
        return false;
    image.Ingressi[size_t(input)].Messaggio = quint8(index);
    return true;
}

QStringList VoiceMessageList(const Tag_GlobalBuffer &image)
{
    QStringList list;
    for (const auto &m : image.Messaggi)
        list << m.text();
    return list;
}

int ShownVoiceMessage(const Tag_GlobalBuffer &image, int input)
{
    const int m = image.Ingressi[size_t(input)].Messaggio;
    return m < VoiceMessageCount ? m : 0;
}

AnswerMode ShownAnswerMode(const Tag_GlobalBuffer &image)
{
    const Tag_Opzioni &o = image.Opzioni;
    if (o.Selezione)
        return AnswerMode::Selection;
    if (o.Squillo)
        return AnswerMode::Ring;
    return AnswerMode::VoiceOnLine;
}

void StoreAnswerMode(Tag_GlobalBuffer &image, AnswerMode mode)
{
    Tag_Opzioni &o = image.Opzioni;
    o.Voceinlinea = mode == AnswerMode::VoiceOnLine ? 1 : 0;
    o.Squillo = mode == AnswerMode::Ring ? 1 : 0;
    o.Selezione = mode == AnswerMode::Selection ? 1 : 0;
}

void NormaliseVoicePage(Tag_GlobalBuffer &image, const Tag_Cliente &customer)
{
    ApplyUsaGsm(image, Firmware11(customer));
    StoreAnswerMode(image, ShownAnswerMode(image));
    image.Opzioni.Richiama = image.Opzioni.Richiama ? 1 : 0;
}

} // namespace kiro
