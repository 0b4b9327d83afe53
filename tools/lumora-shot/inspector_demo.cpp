// The "inspector" demo: the references preview's live inspector over one
// in-memory reference, with a group, a check row, a hyperlink row, a pick
// row, a long text row as high as its text, and a grey caption (a field the
// reference type does not use).
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "platform/data/dataset/data_link.h"
#include "platform/data/dataset/mem_dataset.h"
#include "platform/data/fields/field.h"
#include "platform/ui/inspector/db_inspector.h"
#include "platform/ui/model/inspector/inspector_rows.h"

std::unique_ptr<QWidget> InspectorDemo();

namespace {

using namespace lumora;
using namespace lumora::ui;

// The frame owns the dataset and the rows the inspector shows.
class InspectorFrame : public QWidget {
 public:
  InspectorFrame() {
    setObjectName("demo_inspector");
    for (const char* f : {"Ref_type", "Authors", "Title", "Year_pub", "Volume", "Url", "Ref_read"})
      bib_.FieldDefs().Add(f, TFieldType::ftString, 80);
    bib_.FieldDefs().Add("Abstract", TFieldType::ftString, 1000);
    bib_.Open();
    bib_.Append();
    bib_.FieldByName("Ref_type")->SetAsString("Book");
    bib_.FieldByName("Authors")->SetAsString("Okafor, N.; Lindqvist, A.");
    bib_.FieldByName("Title")->SetAsString("Tidal Archives");
    bib_.FieldByName("Year_pub")->SetAsString("2019");
    bib_.FieldByName("Url")->SetAsString("https://example.org/tidal");
    bib_.FieldByName("Ref_read")->SetAsString("T");
    bib_.FieldByName("Abstract")->SetAsString(
        "A study of harbour records kept over three centuries, their losses to floods and fires, and the ways "
        "later clerks rebuilt them from letters, ledgers and the memories of the people who worked the docks.");
    bib_.Post();
    source_.SetDataSet(&bib_);

    auto row = [this](const char* field, const char* caption, EditorKind kind = EditorKind::Text) {
      InspectorRow r;
      r.name = field;
      r.caption = caption;
      r.source = &source_;
      r.fieldName = field;
      r.kind = kind;
      return r;
    };
    InspectorRow type = row("Ref_type", "Reference Type", EditorKind::PickList);
    type.pickItems = {"Book", "Journal Article", "--------------------", "Edit..."};
    rows_.Add(type);
    rows_.Add(row("Authors", "Author"));
    rows_.Add(row("Title", "Title"));
    InspectorRow group;
    group.name = "Detail";
    group.caption = "Detail";
    group.category = true;
    int detail = rows_.Add(group);
    rows_.Add(row("Year_pub", "Year"), detail);
    InspectorRow volume = row("Volume", "Volume");
    volume.greyCaption = true;
    rows_.Add(volume, detail);
    InspectorRow abstract = row("Abstract", "Abstract", EditorKind::Memo);
    abstract.autoHeight = true;
    rows_.Add(abstract);
    rows_.Add(row("Url", "URL", EditorKind::Hyperlink));
    InspectorRow read = row("Ref_read", "Reference Read", EditorKind::Check);
    read.checkValues = {"T", "F"};
    rows_.Add(read);
    rows_.captionWidth = 130;
    rows_.MarkDesigned();

    auto* layout = new QVBoxLayout(this);
    auto* inspector = new DbInspector(rows_, this);
    inspector->setObjectName("dxDBInspector_preview");
    inspector->SetDefaultRowHeightFromFont();
    layout->addWidget(inspector);
    resize(420, 380);
  }
  ~InspectorFrame() override {
    // The inspector goes before the rows and dataset it shows.
    qDeleteAll(findChildren<DbInspector*>(Qt::FindDirectChildrenOnly));
  }

 private:
  TMemDataSet bib_;
  TDataSource source_;
  InspectorRows rows_;
};

}  // namespace

std::unique_ptr<QWidget> InspectorDemo() { return std::make_unique<InspectorFrame>(); }
