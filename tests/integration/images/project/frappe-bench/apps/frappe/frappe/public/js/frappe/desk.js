frappe.Application = class Application {
	startup() {
		this.show_update_available();
	}
};
