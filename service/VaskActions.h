#pragma once

#include "service/VaskBaseRequest.h"

// One executor per service operation; each only builds its description (the
// address, method and default form values of that operation).

class VaskActionListDir : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionCategoryList : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionRecycleList : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionRecycleRestore : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionSearch : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionFileRename : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionFileDelete : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionPubShare : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

// The share password goes out as the form value `pwd`; read it back with
// operationPtr()->postDataParameter("pwd") to tell the user which one was used.
// It comes from the setting "privateSharePassword"; while that is empty every
// description gets a fresh random password of passwordLength() characters.
class VaskActionPrivShare : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;

    static QString settingKey();
    static int passwordLength();
    // The configured password, or a new random one when none is configured.
    static QString privateSharePassword();
    static QString generatePassword();
};

class VaskActionShareRecord : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};

class VaskActionCancelShare : public VaskBaseRequest
{
    Q_OBJECT
public:
    using VaskBaseRequest::VaskBaseRequest;
    VaskBaseOperationRequest operation() override;
};
