#pragma once

#include <QHash>
#include <QSharedDataPointer>
#include <QString>
#include <QUrl>

class VaskBaseOperationRequestPriv;

// Describes one call of the disk service's web API: the endpoint address, the
// request method, the query parameters and the form parameters. Executors
// (VaskBaseRequest) send it; feature objects only change the caller-supplied
// values. Copies share their data until one of them changes.
class VaskBaseOperationRequest
{
public:
    enum OperationType : qint32 {
        OPERATION_GET = 0,
        OPERATION_POST = 1,
        OPERATION_UNDEFINED = 2
    };

    VaskBaseOperationRequest();
    VaskBaseOperationRequest(const VaskBaseOperationRequest &other);
    VaskBaseOperationRequest &operator=(const VaskBaseOperationRequest &other);
    virtual ~VaskBaseOperationRequest();

    virtual OperationType initOperationType();
    virtual void initParameters();

    void initiate();
    bool isInitiated() const;
    OperationType operationType();

    void setBaseUrl(const QString &url);
    QString baseUrl() const;
    void setUrlPath(const QString &path, const QString &subPath);
    QString urlPath() const;

    // Declares a query parameter (or replaces its value); chains.
    VaskBaseOperationRequest &operator()(const QString &key, const QString &value);
    // Replaces the value of a declared query parameter; undeclared names are ignored.
    void setParameters(const QString &key, const QString &value);
    QString parameter(const QString &key, const QString &defaultValue = QString()) const;
    QHash<QString, QString> parameters() const;

    void appendPostDataParameters(const QString &key, const QString &value);
    QString postDataParameter(const QString &key, const QString &defaultValue = QString()) const;
    QHash<QString, QString> postDataParameters() const;

    QUrl initUrl() const;

    bool operator==(const VaskBaseOperationRequest &other) const;
    bool operator!=(const VaskBaseOperationRequest &other) const;

    // The service's endpoints; the hosts are read from the endpoint configuration
    // each time, so a description picks up the hosts current when it is built.
    static QString apiBaseUrl();
    static QString shareSetUrl();
    static QString shareRecordUrl();
    static QString shareCancelUrl();
    static QString pcsFileUrl();

    // The form-value clean-up appendPostDataParameters() applies: white space
    // trimmed and inner runs reduced to one space, except inside the string
    // literals of a JSON value (remote paths may hold any white space).
    static QString simplifiedFormValue(const QString &value);

    // Current time in milliseconds since the epoch, as decimal text.
    static QString currentTimeText();
    // The request token the session stored.
    static QString storedQzstoken();

private:
    QSharedDataPointer<VaskBaseOperationRequestPriv> d;
};

class VaskOpListDir : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpCategoryList : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpRecycleList : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpRecycleRestore : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpSearch : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpFileRename : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpFileDelete : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpPubShare : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpPrivShare : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpShareRecord : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

class VaskOpCancelShare : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};

// Only builds file-content addresses (the download feature sets the PCS file
// endpoint as base URL and the remote `path`); no executor sends it.
class VaskOpDownload : public VaskBaseOperationRequest
{
public:
    OperationType initOperationType() override;
    void initParameters() override;
};
