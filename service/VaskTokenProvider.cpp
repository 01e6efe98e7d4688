#include "VaskTokenProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include "SecureFile.h"

namespace {
const QString kCodeString = QStringLiteral("VASK_LIB/KEY_CODE_STRING");
const QString kToken = QStringLiteral("VASK_LIB/KEY_TOKEN");
const QString kPubkey = QStringLiteral("VASK_LIB/KEY_PUBKEY");
const QString kQzsToken = QStringLiteral("VASK_LIB/KEY_QZS_TOKEN");
const QString kUidStr = QStringLiteral("VASK_LIB/KEY_UID_STR");
} // namespace

VaskTokenProvider::VaskTokenProvider(QObject *parent)
    : QObject(parent)
    , m_settings(new QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName(), parent))
{
    m_codeString = m_settings->value(kCodeString).toString();
    m_token = m_settings->value(kToken).toString();
    m_pubkey = m_settings->value(kPubkey).toString();
    m_qzstoken = m_settings->value(kQzsToken).toString();
    m_uidStr = m_settings->value(kUidStr).toString();
}

VaskTokenProvider::~VaskTokenProvider()
{
    writeValues();
    // With a parent the settings object would outlive us in the parent's children.
    if (m_settings->parent() == nullptr)
        delete m_settings;
    m_settings = nullptr;
}

void VaskTokenProvider::writeValues()
{
    // Created owner-only before the first token lands in it; later rewrites keep
    // the mode of the file they replace.
    const QString fileName = m_settings->fileName();
    if (!QFile::exists(fileName))
        SecureFile::writeAtomically(fileName, QByteArray());
    m_settings->setValue(kCodeString, m_codeString);
    m_settings->setValue(kToken, m_token);
    m_settings->setValue(kPubkey, m_pubkey);
    m_settings->setValue(kQzsToken, m_qzstoken);
    m_settings->setValue(kUidStr, m_uidStr);
    m_settings->sync();
    // The settings file carries session tokens: owner only, after every rewrite.
    SecureFile::restrictToOwner(fileName);
}

void VaskTokenProvider::flush()
{
    writeValues();
}

void VaskTokenProvider::clear()
{
    m_codeString.clear();
    m_token.clear();
    m_pubkey.clear();
    m_qzstoken.clear();
    m_uidStr.clear();
    flush();
}
