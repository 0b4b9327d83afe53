/* The global database (Global/): tables shared by every user database and
   read by the desktop program, the web server and the companion. */

/* ini: the user settings, one row per key. Programs reach the value as the
   row's second field, never by name. */
CREATE TABLE ini (ini_key CHAR(60), ini_value CHAR(250), PRIMARY KEY (ini_key));

/* journal: one row per output style, keyed by its name; the citation engine
   reads only Journal_abbr, the style editor the rest. */
CREATE TABLE journal (Journal_abbr CHAR(60), Based_on CHAR(60), Favorite CHAR(10), Last_update CHAR(30),
  Journal_full CHAR(250), Category CHAR(60), Comments MEMO, Publisher CHAR(250), Pub_contact CHAR(250),
  Call_number CHAR(60), Cite_note MEMO, PRIMARY KEY (Journal_abbr));

/* format: the sub-styles of a style, one row per reference type and one
   "Generic" row. The engine reads the fields by position. */
CREATE TABLE format (Journal_abbr CHAR(60), Ref_type CHAR(60), Cit_number CHAR(10), Cit_misc MEMO,
  Cit_sequence MEMO, Cit_detail MEMO, Bib_sort CHAR(10), Bib_sequence MEMO, Bib_detail MEMO,
  PRIMARY KEY (Journal_abbr, Ref_type));

/* bib_type: the reference types, keyed by name; the second field is the
   type's number as text. Its rows are generated from data/vocab
   (Global/bib_type.sql of the generated vocabulary). */
CREATE TABLE bib_type (Ref_type CHAR(40), Ref_type_ID CHAR(10), PRIMARY KEY (Ref_type));

/* journal_name: each journal name as references hold it, with its full and
   its abbreviated form. */
CREATE TABLE journal_name (Journal_original CHAR(250), Journal_full CHAR(250), Journal_abbr CHAR(250),
  PRIMARY KEY (Journal_original));

/* imp_type: one row per import filter, keyed by its name; typeDetail holds
   its code string. The field order is fixed: exchange files carry one line
   per field in this order and the copy command copies by position. */
CREATE TABLE imp_type (Imp_type CHAR(60), typeDetail MEMO, defRefType CHAR(40), Favorite CHAR(1),
  Last_update CHAR(30), Note MEMO, Example MEMO, Category CHAR(60), Database_name CHAR(100),
  Provider CHAR(100), Based_on CHAR(60), PRIMARY KEY (Imp_type));

/* imp_filter: one row per sub-filter (reference type) of a filter. */
CREATE TABLE imp_filter (Imp_type CHAR(60), Ref_type CHAR(40), filterDetail MEMO, refType_tag MEMO,
  PRIMARY KEY (Imp_type, Ref_type));

/* term: the term list of the term editor, keyed by the term; Term_ID and
   Parent make its tree. */
CREATE TABLE term (Term CHAR(100), Shortcut CHAR(20), Category CHAR(60), Synonyms MEMO, Related MEMO,
  Term_ID AUTOINC, Parent INTEGER, PRIMARY KEY (Term));

/* web: the web resources of the Internet module; Imp_filter names the
   import filter of a resource's exports. */
CREATE TABLE web (Web_ID AUTOINC, Title CHAR(150), Url CHAR(250), Subject CHAR(60), Access CHAR(20),
  Organization CHAR(100), Imp_filter CHAR(60), Tip MEMO, List CHAR(1), PRIMARY KEY (Web_ID));
CREATE INDEX sec_title ON web (Title);
CREATE INDEX imp_filter ON web (Imp_filter);

/* fldFilters: the named folder filters of the folder tree. */
CREATE TABLE fldFilters (Filter_name CHAR(60), Filter_text MEMO, PRIMARY KEY (Filter_name));

/* zConnection: the Z39.50 connections, in the order of the connection
   editor's pages; connection files carry one line per field in this
   order. */
CREATE TABLE zConnection (Connection_name CHAR(100), Based_on CHAR(100), Provider CHAR(100),
  Last_update CHAR(30), Comments MEMO, Import_filter CHAR(60), Region CHAR(60), Favorite CHAR(1),
  Server_name CHAR(100), Server_address CHAR(150), Database_name CHAR(100), Database_code CHAR(100),
  Element_set CHAR(20), Port_number CHAR(10), Batch_download CHAR(1), Record_syntax CHAR(30),
  Text_format CHAR(20), Login_user_ID CHAR(60), Login_password CHAR(60), Login_group_ID CHAR(60),
  Login_custom CHAR(100), Login_required CHAR(1), Character_set CHAR(60), Search_attributes MEMO,
  PRIMARY KEY (Connection_name));

/* wSearch: the web search engines; Search_icon is an image index. */
CREATE TABLE wSearch (Search_engine CHAR(60), Search_icon INTEGER, Search_tip MEMO, PRIMARY KEY (Search_engine));

/* match_bib, match_note: the hits of a full-text search of the references
   and of the notes, with every field of bib or note and the hit's "Rank";
   empty, and made again by the match makers when their fields differ. */
CREATE TABLE "match_bib" (
  "Ref_ID" INTEGER, "Authors" CHAR(250), "Title" CHAR(250), "Sec_title" CHAR(250), "Year_pub" INTEGER,
  "Volume" CHAR(30), "Number" CHAR(30), "Page_start" CHAR(20), "Page_end" CHAR(20), "Keywords" MEMO,
  "Ref_mark" CHAR(1), "Created_by" CHAR(20), "Ref_type" CHAR(40), "Subject" CHAR(100),
  "Sec_authors" CHAR(250), "Notes" MEMO, "Place_pub" CHAR(100), "Publisher" CHAR(100),
  "Tert_authors" CHAR(250), "Tert_title" CHAR(250), "Edition" CHAR(30), "Date_pub" DATE,
  "Type_work" CHAR(100), "Quat_authors" CHAR(250), "Quat_title" CHAR(250), "Isbn_issn" CHAR(50),
  "Label" CHAR(50), "Abstract" MEMO, "Date_created" DATE, "Date_modified" DATE, "Availability" CHAR(30),
  "Priority" CHAR(10), "Location" CHAR(100), "Address" MEMO, "Language" CHAR(50), "Country" CHAR(50),
  "Url" CHAR(250), "Custom_1" CHAR(250), "Custom_2" CHAR(250), "Custom_3" CHAR(250), "Custom_4" CHAR(250),
  "Ref_doc" MEMO, "Modified_by" CHAR(20), "Custom_5" CHAR(100), "Custom_6" CHAR(100), "Attachment" CHAR(250),
  "File_as" CHAR(40), "Call_number" CHAR(50), "Description" CHAR(250), "Reprint" CHAR(30),
  "Date_freeform" CHAR(50), "Ref_misc" MEMO, "Categories" MEMO, "Web_post_hide" CHAR(1),
  "Title_short" CHAR(100), "Work_reviewed" CHAR(250), "Extent_work" CHAR(50), "Section" CHAR(50),
  "Accession_num" CHAR(50), "Last_post" CHAR(22), "Ref_type_ID" SMALLINT, "Ref_read" CHAR(1),
  "LUPalmId" INTEGER, "LUPrivate" BOOLEAN, "LUModified" BOOLEAN, "LUDeleted" BOOLEAN, "LUArchived" BOOLEAN,
  "LUCategory" INTEGER, "LUSyncAction" INTEGER, "Folder_ID" INTEGER, "Folder" CHAR(50), "Deleted" CHAR(1),
  "DOI" CHAR(50), "Original_pub" CHAR(100), "DB_name" CHAR(20), "DB_provider" CHAR(20), "Custom_7" CHAR(20),
  "Custom_8" CHAR(20), "Custom_date" DATE, "Custom_number" FLOAT, "Ref_order" INTEGER, "Parent" INTEGER,
  "Parent_order" INTEGER, "gRelatedID" CHAR(12), "gCitedID" CHAR(20), "gCitedCnt" INTEGER, "Rank" INTEGER);
CREATE TABLE "match_note" (
  "Note_ID" INTEGER, "Note" MEMO, "Title" CHAR(250), "Keywords" MEMO, "Note_type_ID" SMALLINT,
  "Parent" INTEGER, "Created_by" CHAR(20), "Date_created" DATE, "Modified_by" CHAR(20), "Date_modified" DATE,
  "Attachment" CHAR(200), "Web_post_hide" CHAR(1), "Last_post" CHAR(22), "Format_type" CHAR(1),
  "Deleted" CHAR(1), "Folder_ID" INTEGER, "Folder" CHAR(50), "Note_type" CHAR(30), "Note_order" INT,
  "Categories" MEMO, "Label" CHAR(20), "Shape" INT, "Color" INTEGER, "Note_mark" CHAR(1),
  "Priority" CHAR(10), "Date_target" DATE, "Web_url" CHAR(200), "Parent_order" INT, "Note_misc" MEMO,
  "Height" INT, "Width" INT, "Abstract" CHAR(250), "Date_content" DATE, "Status" CHAR(20), "Wordcount" INT,
  "Target_wc" INT, "Progress_wc" INT, "Snapshot" CHAR(1), "Snapshot_ID" INT, "Snapshot_num" INT,
  "Rank" INTEGER)
