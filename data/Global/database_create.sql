/* A new user database at schema version 8.0 ("80" on line 3 of its marker).

   The program runs this script as one execution in the new database's
   folder. Each table holds the fields of an upgraded database in the same
   order: the fields of the oldest databases first, then those the upgrade
   steps add, in the order of the steps, so that a new and an upgraded
   database describe their tables alike. Each table carries the user version
   that the upgrade leaves on it.

   Text indexes use one set of options: the stop words, the characters 1 to
   32 and * + , - . / : ; < = > \ ` as word separators, digits, letters, the
   underscore and the characters 128 to 254 as word characters, and the
   "ANSI Standard" language in its default order.

   link_rec is encrypted with the database password, which is configuration
   and never part of this file: the program splits the text at the first
   drop of link_rec (the statement right before link_rec is created; no
   comment above it may spell that statement) and inserts the encryption
   clause with the password on a line of its own before the first user
   version that follows, the one of link_rec's table options. */

/* bib: the references. Field order: the oldest fields first, then those that the upgrade adds, in the order of its steps. */
CREATE TABLE "bib" (
  "Ref_ID" AUTOINC,
  "Authors" CHAR(250),
  "Title" CHAR(250),
  "Sec_title" CHAR(250),
  "Year_pub" INTEGER,
  "Volume" CHAR(30),
  "Number" CHAR(30),
  "Page_start" CHAR(20),
  "Page_end" CHAR(20),
  "Keywords" MEMO,
  "Ref_mark" CHAR(1),
  "Created_by" CHAR(20),
  "Ref_type" CHAR(40),
  "Subject" CHAR(100),
  "Sec_authors" CHAR(250),
  "Notes" MEMO,
  "Place_pub" CHAR(100),
  "Publisher" CHAR(100),
  "Tert_authors" CHAR(250),
  "Tert_title" CHAR(250),
  "Edition" CHAR(30),
  "Date_pub" DATE,
  "Type_work" CHAR(100),
  "Quat_authors" CHAR(250),
  "Quat_title" CHAR(250),
  "Isbn_issn" CHAR(50),
  "Label" CHAR(50),
  "Abstract" MEMO,
  "Date_created" DATE,
  "Date_modified" DATE,
  "Availability" CHAR(30),
  "Priority" CHAR(10),
  "Location" CHAR(100),
  "Address" MEMO,
  "Language" CHAR(50),
  "Country" CHAR(50),
  "Url" CHAR(250),
  "Custom_1" CHAR(250),
  "Custom_2" CHAR(250),
  "Custom_3" CHAR(250),
  "Custom_4" CHAR(250),
  "Ref_doc" MEMO,
  "Modified_by" CHAR(20),
  "Custom_5" CHAR(100),
  "Custom_6" CHAR(100),
  "Attachment" CHAR(250),
  "File_as" CHAR(40),
  "Call_number" CHAR(50),
  "Description" CHAR(250),
  "Reprint" CHAR(30),
  "Date_freeform" CHAR(50),
  "Ref_misc" MEMO,
  "Categories" MEMO,
  "Web_post_hide" CHAR(1),
  "Title_short" CHAR(100),
  "Work_reviewed" CHAR(250),
  "Extent_work" CHAR(50),
  "Section" CHAR(50),
  "Accession_num" CHAR(50),
  "Last_post" CHAR(22),
  "Ref_type_ID" SMALLINT,
  "Ref_read" CHAR(1),
  "LUPalmId" INTEGER,
  "LUPrivate" BOOLEAN,
  "LUModified" BOOLEAN,
  "LUDeleted" BOOLEAN,
  "LUArchived" BOOLEAN,
  "LUCategory" INTEGER,
  "LUSyncAction" INTEGER,
  "Folder_ID" INTEGER,
  "Folder" CHAR(50),
  "Deleted" CHAR(1),
  "DOI" CHAR(50),
  "Original_pub" CHAR(100),
  "DB_name" CHAR(20),
  "DB_provider" CHAR(20),
  "Custom_7" CHAR(20),
  "Custom_8" CHAR(20),
  "Custom_date" DATE,
  "Custom_number" FLOAT,
  "Ref_order" INTEGER,
  "Parent" INTEGER,
  "Parent_order" INTEGER,
  "gRelatedID" CHAR(12),
  "gCitedID" CHAR(20),
  "gCitedCnt" INTEGER,
  PRIMARY KEY ("Ref_ID") COMPRESS FULL
  TEXT INDEX ("Authors","Title","Keywords","Sec_authors","Sec_title","Notes","Publisher","Tert_authors","Tert_title","Abstract","Language","File_as","Accession_num","Categories","Ref_doc")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 8 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "LUPalmIdIndex" ON "bib" ("LUPalmId") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "bib" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Folder_ID" ON "bib" ("Folder_ID") COMPRESS FULL;
CREATE DESC INDEX IF NOT EXISTS "sec_Ref_ID" ON "bib" ("Ref_ID") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_created" ON "bib" ("Date_created") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_modified" ON "bib" ("Date_modified") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Parent_order" ON "bib" ("Parent_order") COMPRESS FULL;

/* note: the notes; the same field order rule. */
CREATE TABLE "note" (
  "Note_ID" AUTOINC,
  "Note" MEMO,
  "Title" CHAR(250),
  "Keywords" MEMO,
  "Note_type_ID" SMALLINT,
  "Parent" INTEGER,
  "Created_by" CHAR(20),
  "Date_created" DATE,
  "Modified_by" CHAR(20),
  "Date_modified" DATE,
  "Attachment" CHAR(200),
  "Web_post_hide" CHAR(1),
  "Last_post" CHAR(22),
  "Format_type" CHAR(1),
  "Deleted" CHAR(1),
  "Folder_ID" INTEGER,
  "Folder" CHAR(50),
  "Note_type" CHAR(30),
  "Note_order" INT,
  "Categories" MEMO,
  "Label" CHAR(20),
  "Shape" INT,
  "Color" INTEGER,
  "Note_mark" CHAR(1),
  "Priority" CHAR(10),
  "Date_target" DATE,
  "Web_url" CHAR(200),
  "Parent_order" INT,
  "Note_misc" MEMO,
  "Height" INT,
  "Width" INT,
  "Abstract" CHAR(250),
  "Date_content" DATE,
  "Status" CHAR(20),
  "Wordcount" INT,
  "Target_wc" INT,
  "Progress_wc" INT,
  "Snapshot" CHAR(1),
  "Snapshot_ID" INT,
  "Snapshot_num" INT,
  PRIMARY KEY ("Note_ID") COMPRESS FULL
  TEXT INDEX ("Title","Note","Keywords","Created_by","Modified_by","Categories","Label","Folder","Priority","Note_misc","Abstract")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 8 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Parent_order" ON "note" ("Parent_order") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "note" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Folder_ID" ON "note" ("Folder_ID") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_created" ON "note" ("Date_created") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_modified" ON "note" ("Date_modified") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_target" ON "note" ("Date_target") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_content" ON "note" ("Date_content") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Snapshot" ON "note" ("Snapshot") COMPRESS FULL;

/* task: the tasks. */
CREATE TABLE "task" (
  "Task_ID" AUTOINC,
  "Task" MEMO,
  "Priority" CHAR(10),
  "Status" CHAR(20),
  "Complete" CHAR(1),
  "Percent_complete" CHAR(10),
  "Date_start" DATE,
  "Date_due" DATE,
  "Date_completed" DATE,
  "Reminder" CHAR(1),
  "Rem_date" DATE,
  "Rem_time" CHAR(10),
  "Description" CHAR(250),
  "Task_misc" MEMO,
  "Internal" CHAR(100),
  "Categories" MEMO,
  "Task_type_ID" SMALLINT,
  "Created_by" CHAR(20),
  "Date_created" DATE,
  "Modified_by" CHAR(20),
  "Date_modified" DATE,
  "Web_post_hide" CHAR(1),
  "Last_post" CHAR(22),
  "Task_order" INT,
  "Parent" INTEGER,
  "Folder_ID" INTEGER,
  "Folder" CHAR(50),
  "Task_type" CHAR(30),
  "Task_mark" CHAR(1),
  "Parent_order" INT,
  "Deleted" CHAR(1),
  PRIMARY KEY ("Task_ID") COMPRESS FULL
  TEXT INDEX ("Task","Priority","Status","Task_misc","Created_by","Modified_by","Description","Categories","Folder")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Parent_order" ON "task" ("Parent_order") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Folder_ID" ON "task" ("Folder_ID") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "task" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_created" ON "task" ("Date_created") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_modified" ON "task" ("Date_modified") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_start" ON "task" ("Date_start") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_due" ON "task" ("Date_due") COMPRESS FULL;

/* chart: the charts; Chart holds the drawing, Bk_color its background. */
CREATE TABLE "chart" (
  "Chart_ID" AUTOINC,
  "Chart_name" CHAR(100),
  "Chart" BLOB,
  "Bk_color" INTEGER,
  "Parent" INTEGER,
  "Last_post" CHAR(22),
  "Chart_order" INT,
  "Folder_ID" INTEGER,
  "Folder" CHAR(50),
  "Chart_mark" CHAR(1),
  "Categories" MEMO,
  "Web_post_hide" CHAR(1),
  "Chart_type" CHAR(30),
  "Created_by" CHAR(20),
  "Date_created" DATE,
  "Modified_by" CHAR(20),
  "Date_modified" DATE,
  "Chart_text" MEMO,
  "Parent_order" INT,
  "Deleted" CHAR(1),
  "Priority" CHAR(10),
  "Chart_type_ID" SMALLINT,
  PRIMARY KEY ("Chart_ID") COMPRESS FULL
  TEXT INDEX ("Chart_name","Folder","Categories","Chart_text")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Parent_order" ON "chart" ("Parent_order") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "chart" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Folder_ID" ON "chart" ("Folder_ID") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_created" ON "chart" ("Date_created") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_modified" ON "chart" ("Date_modified") COMPRESS FULL;

/* category: the categories. */
CREATE TABLE "category" (
  "Category_ID" AUTOINC,
  "Parent" INTEGER,
  "Category" CHARACTER(40),
  "Definition" MEMO,
  "Other_names" CHARACTER(120),
  "Created_by" CHARACTER(20),
  "Date_created" DATE,
  "Modified_by" CHARACTER(20),
  "Date_modified" DATE,
  "Cat_mark" CHARACTER(1),
  "Folder_ID" INTEGER,
  "Folder" CHARACTER(50),
  "Cat_order" INTEGER,
  "Cat_type" CHARACTER(40),
  "Last_post" CHARACTER(22),
  "Web_post_hide" CHARACTER(1),
  "Priority" CHARACTER(10),
  "Cat_uri" CHARACTER(200),
  "Parent_order" INTEGER,
  "Deleted" CHARACTER(1),
  "Cat_type_ID" SMALLINT,
  "Rec_count" INTEGER,
  "Refs_count" INTEGER,
  "Notes_count" INTEGER,
  "Tasks_count" INTEGER,
  "Charts_count" INTEGER,
  PRIMARY KEY ("Category_ID") COMPRESS FULL
  TEXT INDEX ("Category","Definition","Other_names","Created_by","Modified_by","Folder","Cat_type")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 8 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Parent_order" ON "category" ("Parent_order") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "category" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Folder_ID" ON "category" ("Folder_ID") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Folder" ON "category" ("Folder") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_created" ON "category" ("Date_created") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Date_modified" ON "category" ("Date_modified") COMPRESS FULL;

/* cat_x: every name of a category (its name and its other names) with the
   category's ID and the name's scope. */
CREATE TABLE "cat_x" ("Cat_name" CHARACTER(40), "Category_ID" INTEGER, "Name_scope" CHARACTER(40),
  PRIMARY KEY ("Cat_name","Category_ID") COMPRESS FULL
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

/* deleted: the recycle store, one row per deleted record. */
CREATE TABLE "deleted" (
  "Deleted_ID" AUTOINC,
  "Rec_ID" INTEGER,
  "Rec_type" CHARACTER(10),
  "Rec_subject" CHARACTER(150),
  "Rec_data" MEMO,
  "Rec_folder" CHARACTER(50),
  "Rec_folder_ID" INTEGER,
  "Created_by" CHARACTER(20),
  "Deleted_by" CHARACTER(20),
  "Date_created" DATE,
  "Date_deleted" DATE,
  "Time_deleted" TIMESTAMP,
  PRIMARY KEY ("Deleted_ID") COMPRESS FULL
  TEXT INDEX ("Rec_type","Rec_subject","Rec_data","Rec_folder","Created_by","Deleted_by")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

/* folder: folders, collections, smart collections and compositions of every module. */
CREATE TABLE "folder" (
  "Folder_ID" AUTOINC,
  "Folder" CHAR(50),
  "Parent" INTEGER,
  "Fld_type_ID" SMALLINT,
  "Created_by" CHAR(20),
  "Last_post" CHAR(22),
  "Fld_order" INT,
  "Fld_type" CHAR(12),
  "Fld_search" CHAR(1),
  "Web_post_hide" CHAR(1),
  "Modified_by" CHAR(20),
  "Date_created" DATE,
  "Description" CHAR(250),
  "Fld_sql" MEMO,
  "Fld_mark" CHAR(1),
  "Date_modified" DATE,
  "Parent_order" INT,
  "Deleted" CHAR(1),
  "Rec_count" INTEGER,
  PRIMARY KEY ("Folder_ID") COMPRESS FULL
  USER MAJOR VERSION 8 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "folder" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Parent_order" ON "folder" ("Parent_order") COMPRESS FULL;

/* link_rec: typed links between records, collection memberships and composition rows; encrypted with
   the database password by the program (see the head of this file). */
DROP TABLE IF EXISTS "link_rec";
CREATE TABLE "link_rec" (
  "Link_from" CHAR(20),
  "Link_from_ID" INTEGER,
  "Link_to" CHAR(20),
  "Link_to_ID" INTEGER,
  "Link_relationship" CHAR(40),
  "Description" CHAR(150),
  "Link_to_rec" CHAR(250),
  "Last_post" CHAR(22),
  "Link_ID" AUTOINC,
  "Link_parent" INTEGER,
  "Link_order" INT,
  "Created_by" CHAR(20),
  "Modified_by" CHAR(20),
  "Date_created" DATE,
  "Date_modified" DATE,
  "Link_from_rec" CHAR(150),
  "Link_from_role" CHAR(40),
  "Link_to_role" CHAR(40),
  "Link_to_text" MEMO,
  "Link_scope" CHAR(40),
  "Deleted" CHAR(1),
  "Link_from_tag" INTEGER,
  "Link_to_tag" INTEGER,
  "Link_mark" CHAR(1),
  "Link_parent_order" INT,
  "Exclude_exp" CHAR(1),
  "Page_break" CHAR(1),
  "Preserve_fmt" CHAR(1),
  "Link_to_number" FLOAT,
  PRIMARY KEY ("Link_from","Link_from_ID","Link_to","Link_to_ID","Link_from_tag","Link_to_tag") COMPRESS FULL
  TEXT INDEX ("Link_relationship","Link_from_rec","Link_to_rec","Description","Created_by","Modified_by","Link_from_role","Link_to_role","Link_to_text")
  STOP WORDS "A AN AND BE FOR HOW IN IS IT OF ON OR THAT THE THIS TO WAS WHAT WHEN WHICH WHY WILL"
  SPACE CHARS #1+#2+#3+#4+#5+#6+#7+#8+#9+#10+#11+#12+#13+#14+#15+#16+#17+#18+#19+#20+#21+#22+#23+#24
  +#25+#26+#27+#28+#29+#30+#31+#32+"*+"+",-./:;<=>\`"
  INCLUDE CHARS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"+#128+#129+#130
  +#131+#132+#133+#134+#135+#136+#137+#138+#139+#140+#141+#142+#143+#144+#145+#146+#147+#148+#149
  +#150+#151+#152+#153+#154+#155+#156+#157+#158+#159+#160+#161+#162+#163+#164+#165+#166+#167+#168
  +#169+#170+#171+#172+#173+#174+#175+#176+#177+#178+#179+#180+#181+#182+#183+#184+#185+#186+#187
  +#188+#189+#190+#191+#192+#193+#194+#195+#196+#197+#198+#199+#200+#201+#202+#203+#204+#205+#206
  +#207+#208+#209+#210+#211+#212+#213+#214+#215+#216+#217+#218+#219+#220+#221+#222+#223+#224+#225
  +#226+#227+#228+#229+#230+#231+#232+#233+#234+#235+#236+#237+#238+#239+#240+#241+#242+#243+#244
  +#245+#246+#247+#248+#249+#250+#251+#252+#253+#254
  LANGUAGE "ANSI Standard" SORT "Default Order"
  USER MAJOR VERSION 8 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Link_order" ON "link_rec" ("Link_order") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Deleted" ON "link_rec" ("Deleted") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "sec_Link_parent_order" ON "link_rec" ("Link_parent_order") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "Link_to" ON "link_rec" ("Link_to") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "Link_to_ID" ON "link_rec" ("Link_to_ID") COMPRESS FULL;
CREATE INDEX IF NOT EXISTS "Link_relationship" ON "link_rec" ("Link_relationship") COMPRESS FULL;

/* The library: catalog (items and serial titles), serial (issues), circul (loans), interlib (interlibrary
   loan requests), borrower, supplier, lender (keyed by name). */
CREATE TABLE "catalog" (
  "Catalog_ID" AUTOINC,
  "Cat_type" CHAR(40),
  "Cat_type_ID" SMALLINT,
  "Call_number" CHAR(50),
  "Class" CHAR(50),
  "Label" CHAR(50),
  "Copy" CHAR(20),
  "Code" CHAR(30),
  "Location" CHAR(100),
  "Status" CHAR(20),
  "Hold" CHAR(60),
  "Reserve" CHAR(60),
  "Title" CHAR(250),
  "Subtitle" CHAR(250),
  "Authors" CHAR(250),
  "Author_corp" CHAR(250),
  "Responsibility" CHAR(250),
  "Edition" CHAR(30),
  "Source" CHAR(250),
  "Series" CHAR(250),
  "Place_pub" CHAR(100),
  "Publisher" CHAR(100),
  "Date_pub" DATE,
  "Date_freeform" CHAR(50),
  "Isbn_issn" CHAR(50),
  "Description" MEMO,
  "Subject" CHAR(100),
  "Notes" MEMO,
  "Abstract" MEMO,
  "Policy" CHAR(100),
  "Date_cat" DATE,
  "Date_created" DATE,
  "Requester" CHAR(60),
  "Date_request" DATE,
  "Date_expected" DATE,
  "Date_due" DATE,
  "Date_sent" DATE,
  "Supplier" CHAR(60),
  "Order_num" CHAR(30),
  "Acct_num" CHAR(30),
  "Purchase_order" CHAR(30),
  "Copies_order" INTEGER,
  "Date_order" DATE,
  "Date_received" DATE,
  "Invoice_num" CHAR(30),
  "Cost_actual" MONEY,
  "Order_notes" MEMO,
  "Price_list" MONEY,
  "Order_type" CHAR(30),
  "Serial_type" CHAR(30),
  "Date_start" DATE,
  "Date_expire" DATE,
  "Date_renew" DATE,
  "Holdings" MEMO,
  "Frequency" CHAR(30),
  "Special_issue" CHAR(100),
  "Serial_policy" CHAR(100),
  "Last_post" CHAR(22),
  "Year_pub" INTEGER,
  PRIMARY KEY ("Catalog_ID") COMPRESS FULL
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "secx_Title" ON "catalog" ("Title") COMPRESS FULL;

CREATE TABLE "serial" (
  "Serial_ID" AUTOINC,
  "Catalog_ID" INTEGER,
  "Volume" CHAR(30),
  "Issue" CHAR(30),
  "Date_published" DATE,
  "Date_expected" DATE,
  "Date_received" DATE,
  "Status" CHAR(20),
  "Copy_management" CHAR(100),
  "Notes" MEMO,
  "Table_of_contents" MEMO,
  "Routing_list" MEMO,
  "Date_rounting" DATE,
  "Date_created" DATE,
  "Last_post" CHAR(22),
  PRIMARY KEY ("Serial_ID") COMPRESS FULL
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

CREATE INDEX IF NOT EXISTS "sec_Catalog_ID" ON "serial" ("Catalog_ID") COMPRESS FULL;

CREATE TABLE "circul" (
  "Circul_ID" AUTOINC,
  "Catalog_ID" INTEGER,
  "Borrower" CHAR(60),
  "Date_loan" DATE,
  "Date_due" DATE,
  "Date_returned" DATE,
  "Permanent_loan" CHAR(3),
  "Class_history" CHAR(50),
  "Waiting_list" MEMO,
  "Notes" MEMO,
  "Fine" MONEY,
  "Last_post" CHAR(22),
  PRIMARY KEY ("Circul_ID") COMPRESS FULL
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

CREATE TABLE "interlib" (
  "Request_ID" AUTOINC,
  "Borrower" CHAR(60),
  "Lender" CHAR(60),
  "Status" CHAR(30),
  "Call_number" CHAR(50),
  "Authors" CHAR(250),
  "Title_article" CHAR(250),
  "Title" CHAR(250),
  "Date_pub" CHAR(50),
  "Imprint" CHAR(100),
  "Edition" CHAR(30),
  "Volume" CHAR(30),
  "Number" CHAR(30),
  "Copyright" CHAR(100),
  "Date_request" DATE,
  "Date_need" DATE,
  "Cost" MONEY,
  "Date_due" DATE,
  "Date_renew" DATE,
  "Date_due_renew" DATE,
  "Bill_to" CHAR(100),
  "Notes" MEMO,
  "Charges" MONEY,
  "Date_received" DATE,
  "Restrictions" CHAR(100),
  "Notes_lender" MEMO,
  "Date_returned" DATE,
  "Returned_via" CHAR(50),
  "Date_shipped" DATE,
  "Ship_via" CHAR(50),
  "Date_created" DATE,
  "Last_post" CHAR(22),
  PRIMARY KEY ("Request_ID") COMPRESS FULL
  USER MAJOR VERSION 7 USER MINOR VERSION 0);

CREATE TABLE "borrower" (
  "Borrower" CHAR(60),
  "Department" CHAR(100),
  "Phone" CHAR(30),
  "Fax" CHAR(30),
  "Email" CHAR(100),
  "Address" CHAR(200),
  "City" CHAR(50),
  "State" CHAR(50),
  "Zip" CHAR(20),
  "Bor_privilege" CHAR(30),
  "Notes" MEMO,
  "Date_created" DATE,
  "Last_post" CHAR(22),
  PRIMARY KEY ("Borrower") COMPRESS FULL);

CREATE TABLE "supplier" (
  "Supplier" CHAR(60),
  "Contact" CHAR(60),
  "Phone" CHAR(30),
  "Fax" CHAR(30),
  "Email" CHAR(100),
  "Address" CHAR(200),
  "City" CHAR(50),
  "State" CHAR(50),
  "Zip" CHAR(20),
  "Notes" MEMO,
  "Date_created" DATE,
  "Last_post" CHAR(22),
  PRIMARY KEY ("Supplier") COMPRESS FULL);

CREATE TABLE "lender" (
  "Lender" CHAR(60),
  "Lender_code" CHAR(30),
  "Contact" CHAR(60),
  "Phone" CHAR(30),
  "Fax" CHAR(30),
  "Email" CHAR(100),
  "Address" CHAR(200),
  "City" CHAR(50),
  "State" CHAR(50),
  "Zip" CHAR(20),
  "Notes" MEMO,
  "Date_created" DATE,
  "Last_post" CHAR(22),
  PRIMARY KEY ("Lender") COMPRESS FULL);

/* The lookup tables: one row per value of a multi-valued field and record, the value first. */

CREATE TABLE "au_x" (
  "Author" CHAR(250),
  "Ref_ID" INTEGER,
  PRIMARY KEY ("Author","Ref_ID") COMPRESS FULL);

CREATE TABLE "jn_x" (
  "Journal" CHAR(250),
  "Ref_ID" INTEGER,
  PRIMARY KEY ("Journal","Ref_ID") COMPRESS FULL);

CREATE TABLE "kw_x" (
  "Keyword" CHAR(250),
  "Ref_ID" INTEGER,
  PRIMARY KEY ("Keyword","Ref_ID") COMPRESS FULL);

CREATE TABLE "kw_n" (
  "Keyword" CHAR(250),
  "Note_ID" INTEGER,
  PRIMARY KEY ("Keyword","Note_ID") COMPRESS FULL);

/* The root folders of the folder tree, inserted as the upgrade inserts
   them (so they get the same IDs): References, Notes, Tasks, Charts,
   Categories, Deleted, then Places with Links, Library and Internet below
   it. Parent_order is the digits of the absolute Parent followed by those
   of Fld_order, so the tree lists the roots in that order (11 to 17) and
   the children of Places as <its ID>1 to <its ID>3. */
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('References', -1, 0, 'References', CURRENT_DATE, 1, 11);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('Notes', -1, 1, 'Notes', CURRENT_DATE, 2, 12);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('Tasks', -1, 2, 'Tasks', CURRENT_DATE, 3, 13);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('Charts', -1, 3, 'Charts', CURRENT_DATE, 4, 14);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('Categories', -1, 7, 'Categories', CURRENT_DATE, 5, 15);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('Deleted', -1, 11, 'Deleted', CURRENT_DATE, 6, 16);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  VALUES ('Places', -1, 5, 'Container', CURRENT_DATE, 7, 17);
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  SELECT 'Links', Folder_ID, 9, 'Links', CURRENT_DATE, 1, CAST(CAST(Folder_ID AS CHAR(10)) + '1' AS INTEGER)
  FROM folder WHERE Folder = 'Places' AND Parent = -1;
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  SELECT 'Library', Folder_ID, 6, 'Library', CURRENT_DATE, 2, CAST(CAST(Folder_ID AS CHAR(10)) + '2' AS INTEGER)
  FROM folder WHERE Folder = 'Places' AND Parent = -1;
INSERT INTO folder (Folder, Parent, Fld_type_ID, Fld_type, Date_created, Fld_order, Parent_order)
  SELECT 'Internet', Folder_ID, 4, 'Internet', CURRENT_DATE, 3, CAST(CAST(Folder_ID AS CHAR(10)) + '3' AS INTEGER)
  FROM folder WHERE Folder = 'Places' AND Parent = -1;
