/* The sample's tasks, in the tasks folder "Thesis tasks". Written as the
   tasks window leaves them: Created_by "Sample", Date_created and
   Date_start today, Task_type with its number from Global/task_type.txt,
   Date_completed today only for the completed task, Parent_order the digits
   of the absolute Parent followed by those of Task_order. "Check the map
   references" is a subtask of the first task. "Book the coring equipment"
   is deleted later (80-recycle.sql). */

INSERT INTO task (Task, Priority, Status, Complete, Percent_complete, Date_start, Date_due, Description, Task_type, Task_type_ID,
                  Created_by, Date_created, Task_order, Parent, Parent_order, Categories, Folder_ID, Folder, Deleted)
  SELECT 'Draft the literature review chapter', 'High', 'In Progress', 'N', '40', CURRENT_DATE, CURRENT_DATE + 60,
         'Classic studies first, then the recent work; about 12,000 words.', 'Writing', 6,
         'Sample', CURRENT_DATE, 1, -1, 11, 'History_of_science', Folder_ID, Folder, ''
  FROM folder WHERE Folder = 'Thesis tasks' AND Fld_type = 'Tasks';
INSERT INTO task (Task, Priority, Status, Complete, Percent_complete, Date_start, Date_due, Date_completed, Description, Task_type, Task_type_ID,
                  Created_by, Date_created, Task_order, Parent, Parent_order, Categories, Folder_ID, Folder, Deleted)
  SELECT 'Scan the sluice house logbooks', 'Normal', 'Completed', 'Y', '100', CURRENT_DATE, CURRENT_DATE + 14, CURRENT_DATE,
         'All 38 volumes scanned at the county archive.', 'Errand', 4,
         'Sample', CURRENT_DATE, 2, -1, 12, 'Archival_sources', Folder_ID, Folder, ''
  FROM folder WHERE Folder = 'Thesis tasks' AND Fld_type = 'Tasks';
INSERT INTO task (Task, Priority, Status, Complete, Date_start, Date_due, Description, Task_type, Task_type_ID,
                  Created_by, Date_created, Task_order, Parent, Parent_order, Folder_ID, Folder, Deleted)
  SELECT 'Book the coring equipment', 'Normal', 'Not Started', 'N', CURRENT_DATE, CURRENT_DATE + 7,
         'Ask the field station for the piston corer for two weeks in August.', 'Call', 1,
         'Sample', CURRENT_DATE, 3, -1, 13, Folder_ID, Folder, ''
  FROM folder WHERE Folder = 'Thesis tasks' AND Fld_type = 'Tasks';
INSERT INTO task (Task, Priority, Status, Complete, Date_start, Date_due, Description, Task_type, Task_type_ID,
                  Created_by, Date_created, Task_order, Parent, Parent_order, Folder_ID, Folder, Deleted)
  SELECT 'Send the field season report to the committee', 'Normal', 'Not Started', 'N', CURRENT_DATE, CURRENT_DATE + 21,
         'With the core logs and the sampling grid as appendices.', 'Email', 3,
         'Sample', CURRENT_DATE, 4, -1, 14, Folder_ID, Folder, ''
  FROM folder WHERE Folder = 'Thesis tasks' AND Fld_type = 'Tasks';
INSERT INTO task (Task, Priority, Status, Complete, Date_start, Description, Task_type, Task_type_ID,
                  Created_by, Date_created, Task_order, Parent, Parent_order, Folder_ID, Folder, Deleted)
  SELECT 'Check the map references', 'Low', 'Not Started', 'N', CURRENT_DATE,
         'Every map cited in the review needs its sheet number and scale.', 'Review', 7,
         'Sample', CURRENT_DATE, 1, t.Task_ID, CAST(CAST(t.Task_ID AS CHAR(10)) + '1' AS INTEGER), f.Folder_ID, f.Folder, ''
  FROM task t, folder f WHERE t.Task = 'Draft the literature review chapter' AND f.Folder = 'Thesis tasks' AND f.Fld_type = 'Tasks';
