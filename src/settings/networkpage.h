#pragma once
// What the settings screen's Network page does with its widgets' values,
// without the widgets: the choice of a card (its MAC, its addresses, whether
// it carries the link; for a Wi-Fi card the live address and gateway), an
// address typed into one of the three boxes, and the link-card box.
//
// Use from WizardParaWidget:
//   SlotCmbCard:  const auto v = NetworkPage::chooseCard(gpNet->netCardBak, card, WizardPara::text(gpWParaBak->cntNetCard));
//                 macText = v.mac; if (v.hasTriple) { ipAddress->setTextIP(v.triple[0]); ...; chkUseCard->setValue(v.useCard); }
//                 if (card.contains("wlan")) { const auto w = NetworkPage::wifiLive(card, WizardPara::text(gpWPara->cntNetCard),
//                                              NetworkPage::liveAddresses(), NetworkPage::routeOutput());
//                                              if (w.show) { ipAddress->setTextIP(w.address); ipGateway->setTextIP(w.gateway); } }
//   SlotIpTimelyModify(t): NetworkPage::storeEdit(gpNet->netCardBak, cmbCard->currentText(), 0, t);  (1 mask, 2 gateway)
//   SlotCntName(state): if (cntCardClicked) WizardPara::setText(gpWParaBak->cntNetCard, NetworkPage::linkCardText(state, cmbCard->currentText()));

#include "link/netcard.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace NetworkPage {

struct CardView {
    QString mac;               // empty when the card has no MAC entry
    bool hasTriple = false;    // the card has address, netmask and gateway
    QStringList triple;
    bool useCard = false;      // the card carries the link
};
CardView chooseCard(const NetCard& edited, const QString& card, const QString& linkCard);

struct WifiLive {
    bool show = false;
    QString address;
    QString gateway;
};
// A Wi-Fi card that carries the applied link and has a live IPv4 address
// shows that address and the default gateway (when it reads as an address).
WifiLive wifiLive(const QString& card, const QString& appliedLinkCard, const QMap<QString, QString>& live,
                  const QByteArray& routeOutput);
// Live IPv4 address per interface (not "lo"; a later address of one
// interface replaces an earlier one).
QMap<QString, QString> liveAddresses();
// "ip route show" through the system-action seam (a short wait: the screen
// stays live).
QByteArray routeOutput();

// Stores `text` as entry 0 (address), 1 (netmask) or 2 (gateway) of the
// card; a Wi-Fi card or one without three entries is left alone.
bool storeEdit(NetCard& edited, const QString& card, int entry, const QString& text);
// The link card to keep: the card's name (Latin-1, at most 99 characters)
// when ticked, "null" when not.
QString linkCardText(int state, const QString& card);

}
