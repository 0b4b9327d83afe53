#pragma once
// LinkRules: the rules of the link table link_rec that hang on the data
// module's dataset events, and the collections.
//
//  - Query_bib_linkBeforePost, the before-post of the five link lists and
//    of the record windows' link lists: Link_to_number from Description
//    (link_text.h); a Description that is neither a date nor a number
//    leaves it as it was, and the post goes on.
//  - addRecToCollection (kind, display text, record ID): the pair of rows
//    between the current folder of Query_folder and a record. Each row is
//    looked up on the primary index by its first four fields (Link_from,
//    Link_from_ID, Link_to, Link_to_ID) and appended through Table_link_rec
//    only when missing, so a half pair is completed and a row marked
//    deleted counts as present. "Outline" is the relationship when the
//    folder's Fld_type is "Composition"; Link_parent -1; Link_parent_order
//    comes from the table's before-post.
//  - The after-post collection rule, while the current folder is a
//    collection (Fld_search "L"):
//    | kind      | runs after                          | called from          |
//    |-----------|-------------------------------------|----------------------|
//    | Reference | a new record (not in a bulk change) | the lookup after-post|
//    | Note      | every post, unless the collection   | the lookup after-post|
//    |           | is a composition                    |                      |
//    | Task      | every post                          | Query_taskAfterPost  |
//    | Chart     | every post                          | Query_chartAfterPost |
//    | Category  | every post                          | the lookup after-post|
//    The module's last plain folder ID "-1" shows the module's message and
//    adds nothing; otherwise the record is added when the folder-to-record
//    row is missing. A record posted with Deleted "T" (a soft delete) is
//    never added.
//
// LastFolderPerModule is the main frame's list (the folder tree fills
// it); without one every module reads as having no plain folder.

#include <string>

namespace lumora {
class TDataSet;
class TStrings;
}  // namespace lumora

namespace lumora::core {

class LookupTables;
class RecordRules;
class TDataModule1;

class LinkRules {
 public:
  LinkRules(TDataModule1& module, RecordRules& rules, LookupTables& lookups);

  // Sets the handlers on the data module's datasets and the lookup tables'
  // collection hook. Bind the record rules first.
  void Bind();

  // The main frame's last plain folder per module (ten name=value keys).
  TStrings* LastFolderPerModule = nullptr;

  void Query_bib_linkBeforePost(TDataSet* DataSet);
  void addRecToCollection(const std::string& kind, const std::string& displayText, int recordID);
  // The rule of one posted record of that kind.
  void CollectionRule(TDataSet* DataSet, const std::string& kind);
  void Query_taskAfterPost(TDataSet* DataSet) { CollectionRule(DataSet, "Task"); }
  void Query_chartAfterPost(TDataSet* DataSet) { CollectionRule(DataSet, "Chart"); }

 private:
  // Whether link_rec has a row with these first four key fields.
  bool HasLink(const std::string& from, int fromID, const std::string& to, int toID);
  void AppendLink(const std::string& from, int fromID, const std::string& fromText, const std::string& to, int toID,
                  const std::string& toText, const std::string& relationship);

  TDataModule1& module_;
  RecordRules& rules_;
  LookupTables& lookups_;
};

}  // namespace lumora::core
