#pragma once
// The printable items a band holds: fixed labels, data texts bound to a
// field, system data (date, time, page number), shapes and expressions
// (a field, SUM(field) or COUNT) summed over the records printed so far.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/os/Clock.h"
#include "platform/ui/report/ReportPages.h"

namespace orrisel::ui {

class TRPrintable {
public:
    virtual ~TRPrintable() = default;

    double Left = 0, Top = 0, Width = 40, Height = 5;  // mm within the band
    data::TAlignment Alignment = data::taLeftJustify;
    TFont Font;

    // The element as printed now, placed at band position (x, y).
    virtual TReportElement Render(data::TDataSet* reportData, double x, double y) const;
    // A detail record was printed; groups reset what they total.
    virtual void Accumulate(data::TDataSet*) {}
    virtual void Reset() {}

protected:
    virtual std::string Text(data::TDataSet* reportData) const = 0;
    TReportElement Place(double x, double y) const;
};

class TRLabel : public TRPrintable {
public:
    std::string Caption;

protected:
    std::string Text(data::TDataSet*) const override { return Caption; }
};

// A field of the current record. A mask formats numbers (FormatFloat
// patterns); without one the field's display text prints.
class TRDBText : public TRPrintable {
public:
    data::TDataSet* DataSet = nullptr;  // the report's dataset when unset
    std::string DataField;
    std::string DisplayMask;

protected:
    std::string Text(data::TDataSet* reportData) const override;
};

enum class TRSystemKind { Date, Time, DateTime, PageNumber, PageCount, PageNumberOfCount };

class TRSystemData : public TRPrintable {
public:
    TRSystemKind Info = TRSystemKind::PageNumber;
    std::string Prefix;  // printed before the value, e.g. "Page "

    TReportElement Render(data::TDataSet* reportData, double x, double y) const override;
    std::string TextFor(int page, int pageCount, TDateTime now) const;

protected:
    std::string Text(data::TDataSet*) const override { return {}; }
};

enum class TRShapeKind { HorLine, VertLine, Rectangle };

class TRShape : public TRPrintable {
public:
    TRShapeKind Shape = TRShapeKind::HorLine;
    TReportElement Render(data::TDataSet* reportData, double x, double y) const override;

protected:
    std::string Text(data::TDataSet*) const override { return {}; }
};

class TRExpr : public TRPrintable {
public:
    data::TDataSet* DataSet = nullptr;  // the report's dataset when unset
    std::string Expression;             // "Field", "SUM(Field)" or "COUNT"
    std::string DisplayMask;

    void Accumulate(data::TDataSet* reportData) override;
    void Reset() override { sum_ = 0; count_ = 0; }
    double Value(data::TDataSet* reportData) const;

protected:
    std::string Text(data::TDataSet* reportData) const override;

private:
    enum class Op { Field, Sum, Count };
    struct Parsed {
        Op op;
        std::string field;
    };
    Parsed Parse() const;

    double sum_ = 0;
    int count_ = 0;
};

}  // namespace orrisel::ui
