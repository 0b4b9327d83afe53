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
  PRIMARY KEY (Journal_abbr, Ref_type))
