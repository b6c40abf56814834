app_name = "frappe"

scheduler_events = {
	"daily_long": [
		"frappe.utils.change_log.check_for_update",
	],
}
