/* The notes fixture: thirteen references (7, 12 and 13 are the cited
   ones), five notes and their links, for the note commands of
   lumora-impexp on a user database made by the creation script.
   Note 1  plain, for snapshots
   Note 2  cites reference 12 in its text and links only to it
   Note 3  links to references 12 and 13 (both directions)
   Note 4  links to references 7 and 12, citing neither
   Note 5  keyword O'Brien, a title with markup, links to reference 12,
           a web page and a category */
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1990, 'Filler one', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1991, 'Filler two', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1992, 'Filler three', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1993, 'Filler four', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1994, 'Filler five', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1995, 'Filler six', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Book', 'Brown, Amy', 2005, 'Rivers and their deltas', 'Brown2005', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1996, 'Filler eight', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1997, 'Filler nine', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1998, 'Filler ten', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Abel, Ann', 1999, 'Filler eleven', '', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Smith, John; Doe, Jane', 2001, 'Glaciers of the north', 'Smith2001', 1, '');
INSERT INTO bib (Ref_type, Authors, Year_pub, Title, File_as, Folder_ID, Deleted) VALUES ('Journal Article', 'Orr, Ben', 1999, 'Moss and lichen', 'Orr1999', 1, '');

INSERT INTO note (Title, Note, Keywords, Parent, Parent_order, Folder_ID, Deleted) VALUES ('Plain note', '{\rtf1\ansi First draft of the plain note.\par }', 'ice', -1, 1, 2, '');
INSERT INTO note (Title, Note, Keywords, Parent, Parent_order, Folder_ID, Deleted) VALUES ('Citing note', '{\rtf1\ansi As shown in [Smith, 2001 #12].\par }', '', -1, 2, 2, '');
INSERT INTO note (Title, Note, Keywords, Parent, Parent_order, Folder_ID, Deleted) VALUES ('Two links', '{\rtf1\ansi Two references.\par }', '', -1, 3, 2, '');
INSERT INTO note (Title, Note, Keywords, Parent, Parent_order, Folder_ID, Deleted) VALUES ('Linked, not cited', '{\rtf1\ansi Nothing cited yet.\par }', '', -1, 4, 2, '');
INSERT INTO note (Title, Note, Keywords, Parent, Parent_order, Folder_ID, Deleted) VALUES ('Field notes <b>bold</b> & more', '{\rtf1\ansi Field notes.\par }', 'O''Brien; Art', -1, 5, 2, '');

INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 2, 'Citing note', 'Reference', 12, 'Smith, John, 2001  (Journal Article) Glaciers of the north', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Reference', 12, 'Smith, John, 2001  (Journal Article) Glaciers of the north', 'Note', 2, 'Citing note', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 3, 'Two links', 'Reference', 12, 'Smith, John, 2001  (Journal Article) Glaciers of the north', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Reference', 12, 'Smith, John, 2001  (Journal Article) Glaciers of the north', 'Note', 3, 'Two links', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 3, 'Two links', 'Reference', 13, 'Orr, Ben, 1999  (Journal Article) Moss and lichen', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Reference', 13, 'Orr, Ben, 1999  (Journal Article) Moss and lichen', 'Note', 3, 'Two links', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 4, 'Linked, not cited', 'Reference', 7, 'Brown, Amy, 2005  (Book) Rivers and their deltas', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Description, Deleted) VALUES ('Note', 4, 'Linked, not cited', 'Reference', 12, 'Smith, John, 2001  (Journal Article) Glaciers of the north', -1, 'see @12-15 there', '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 5, 'Field notes', 'Reference', 12, 'Smith, John, 2001  (Journal Article) Glaciers of the north', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 5, 'Field notes', 'Category', 1, 'Geology', -1, '');
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_parent, Deleted) VALUES ('Note', 5, 'Field notes', 'Web', 0, 'https://example.org/field?a=1&b=2', -1, '');
