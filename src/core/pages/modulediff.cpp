#include "core/pages/modulediff.h"

#include "core/pages/communicator.h"

#include <cmath>
#include <memory>

namespace kiro {

std::vector<FieldDifference> DiffModuleWithArchive(const Tag_Cliente &archivedCustomer,
                                                   const Tag_GlobalBuffer &archivedImage,
                                                   const QString &moduleFirmware,
                                                   const Tag_GlobalBuffer &moduleImage)
{
    const int type = archivedCustomer.TipoCentrale;
    const Tag_GlobalBuffer &a = archivedImage;
    auto archived = std::make_unique<Tag_GlobalBuffer>(a);
    auto module = std::make_unique<Tag_GlobalBuffer>(moduleImage);
    Tag_GlobalBuffer &m = *module;

    for (size_t i = size_t(PhoneEntriesInUse(type)); i < m.Numeri.size(); ++i)
        m.Numeri[i] = a.Numeri[i];
    for (size_t i = size_t(InputsInUse(type)); i < m.Ingressi.size(); ++i)
        m.Ingressi[i] = a.Ingressi[i];
    m.InviaSuGPRS = a.InviaSuGPRS;
    m.CIDPresenti = a.CIDPresenti;
    // The archive keeps the credit check as one number (0: off).
    if (!m.Opzioni.ControlloCreditoAttivo || m.Opzioni.ControlloCredito == 0) {
        m.Opzioni.ControlloCreditoAttivo = false;
        m.Opzioni.ControlloCredito = 1;
    }
    m.SuperAttiva = m.Super > 0;
    const ModelInfo &model = ModelOf(type);
    if (model.periodicTimes == PeriodicTimes::UnixSeconds) {
        auto toMinute = [](qint32 t) { return qint32(std::floor(double(t) / 60.0) * 60.0); };
        m.Opzioni.SMSDataOraPrimo = toMinute(m.Opzioni.SMSDataOraPrimo);
        m.Opzioni.SegDataOraPrimo = toMinute(m.Opzioni.SegDataOraPrimo);
    } else {
        m.Opzioni.SMSDataPrimo = a.Opzioni.SMSDataPrimo;
        m.Opzioni.SMSOraPrimo = a.Opzioni.SMSOraPrimo;
        m.ComDig.SegDataPrimo = a.ComDig.SegDataPrimo;
        m.ComDig.SegOraPrimo = a.ComDig.SegOraPrimo;
        m.Opzioni.StringaControllo = a.Opzioni.StringaControllo;
    }
    if (!model.gprs) {
        m.IP = a.IP;
        m.IP2 = a.IP2;
        m.Port = a.Port;
        m.Port2 = a.Port2;
        m.APN = a.APN;
        m.APN2 = a.APN2;
        m.CID1 = a.CID1;
        m.CID2 = a.CID2;
        m.Super = a.Super;
        m.SuperAttiva = a.SuperAttiva;
        m.Account = a.Account;
        m.DNIS = a.DNIS;
        m.SIM = a.SIM;
        m.UserName = a.UserName;
        m.Pwd = a.Pwd;
    }
    if (model.model == Model::KiroI) {
        // The module gives back the event codes in the form the communicator
        // page stores them; an archive written from the page holds that form.
        NormaliseCommunicatorPage(*archived);
        NormaliseCommunicatorPage(m);
    }
    Tag_Cliente moduleCustomer = archivedCustomer;
    if (!moduleFirmware.isEmpty())
        moduleCustomer.Rel_firmware.setText(moduleFirmware);
    return DiffConfigurations(archivedCustomer, *archived, moduleCustomer, m);
}

} // namespace kiro
