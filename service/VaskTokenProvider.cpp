#include "service/VaskTokenProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include "core/StoredSettings.h"
#include "service/SecureFile.h"

VaskTokenProvider::VaskTokenProvider(QObject *parent)
    : QObject(parent)
    , m_settings(new QSettings(QCoreApplication::organizationName(), QCoreApplication::applicationName(), parent))
{
    m_codeString = m_settings->value(VASK_SETTING_CODE_STRING).toString();
    m_token = m_settings->value(VASK_SETTING_TOKEN).toString();
    m_pubkey = m_settings->value(VASK_SETTING_PUBKEY).toString();
    m_qzstoken = m_settings->value(VASK_SETTING_QZS_TOKEN).toString();
    m_uidStr = m_settings->value(VASK_SETTING_UID_STR).toString();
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
    m_settings->setValue(VASK_SETTING_CODE_STRING, m_codeString);
    m_settings->setValue(VASK_SETTING_TOKEN, m_token);
    m_settings->setValue(VASK_SETTING_PUBKEY, m_pubkey);
    m_settings->setValue(VASK_SETTING_QZS_TOKEN, m_qzstoken);
    m_settings->setValue(VASK_SETTING_UID_STR, m_uidStr);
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
