// Input parameters of a statement: the list a query binds (name, value, an
// optional declared type) and the scanner that finds ":name" references in a
// statement's text and turns them into the "?" markers the server prepares.
//
// The scanner reads the text through the script engine's Firebird lexer, so
// what is not code is told by the same rules everywhere: '...' string
// literals (also q'x...x'), "..." quoted identifiers, -- line comments and
// /* */ block comments hide a colon, so text such as a dump's INSERT with
// "12:30" in a literal reaches the server unchanged. It does not bind values
// or know the server's types; TFbQuery does that.
#pragma once

#include "db/FbQuery.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace recodex {

class TParam {
public:
    TParam() = default;
    explicit TParam(QString name) : name_(std::move(name)) {}

    const QString& Name() const noexcept { return name_; }
    // An invalid or null QVariant binds SQL NULL.
    const QVariant& Value() const noexcept { return value_; }
    void SetValue(const QVariant& value) { value_ = value; }
    void Clear() { value_ = QVariant(); }
    bool IsNull() const { return value_.isNull(); }
    // Recorded for callers that describe their parameters; the value's own
    // type decides how it travels.
    TFieldType DataType() const noexcept { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }

private:
    QString name_;
    QVariant value_;
    TFieldType dataType_ = ftUnknown;
};

class TParams {
public:
    qsizetype Count() const { return qsizetype(items_.size()); }
    TParam& operator[](qsizetype i) { return items_[size_t(i)]; }
    const TParam& operator[](qsizetype i) const { return items_[size_t(i)]; }
    // Case-insensitive, as the server compares unquoted names; null when missing.
    TParam* FindParam(const QString& name);
    const TParam* FindParam(const QString& name) const;
    // Raises "Parameter '<name>' not found" when missing.
    TParam& ParamByName(const QString& name);
    TParam& Add(const QString& name);
    void Clear() { items_.clear(); }
    // Values (and declared types) of same-named parameters of source.
    void AssignValues(const TParams& source);
    // Rebuilds the list from the names given, keeping the values of names
    // that were already there; a repeated name is one parameter.
    void Rebuild(const QStringList& names);

private:
    std::vector<TParam> items_;
};

// The text with every parameter reference replaced by "?"; names receives
// the referenced names in marker order (a repeated name once per marker).
// PSQL module definitions (CREATE/ALTER/RECREATE, EXECUTE BLOCK) use ":name"
// for their own variables and come back unchanged with no names.
QString replaceParameterReferences(const QString& text, QStringList& names);

} // namespace recodex
